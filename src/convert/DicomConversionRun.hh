// One conversion run driven by "Data.dat": the first pass (the numbers, the
// slice-name lines, the material section), the second pass (the numbers
// again and the slice names word by word), the slice loop (each slice, and
// each frame of a multi-frame file, read and written or offered to the
// merge stack), the merged write and the report of the run.
//
// A step that stops the run says why in the report, an allocation that
// fails anywhere in it included (std::bad_alloc, std::length_error: a
// report naming what the run was doing, never an exception out of it). The
// run never ends the process; DicomHandler::CheckFileFormat does, where its
// report says so.
#ifndef DicomConversionRun_h
#define DicomConversionRun_h 1

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DicomConversion.hh"
#include "convert/DicomConverter.hh"
#include "convert/DicomZResampler.hh"
#include "globals.hh"
#include "sidecar/DicomSidecar.hh"

namespace DicomReport
{
class Tally;
}

class DicomConversionRun
{
 public:
  // The run of DicomHandler::Convert: a converter of the options' folder,
  // made inside the run's tally so that the calibration's reports count.
  static DicomConversionReport Convert(const DicomConversionOptions& options);

  DicomConversionRun(DicomConverter& converter, const DicomConversionOptions& options,
                     const DicomReport::Tally& tally, DicomConversionReport& report);
  // Runs to the end or to the step that stops it, then fills the report.
  void Run();

 private:
  static void ConvertInto(const DicomConversionOptions& options, DicomConversionReport& report);
  // Why a compression factor can't be used whatever the image; empty when it can.
  static std::string CompressionRangeFault(G4int compression);
  // Why the Z spacing option can't be used; empty when it can (or is unset).
  static G4String ZSpacingFault(const DicomConversionOptions& options);
  void Steps();
  G4bool ReadDriverFileFirstPass();
  G4bool ReadDriverNumbers(FILE* driver, G4int& factor);
  G4bool CheckCompression(G4int factor);
  G4bool CheckCompressionFits(const G4String& sliceName);
  void ConvertSlices(FILE* driver);
  G4bool ConvertOneSlice(const G4String& sliceName);
  // The slice (or frame) just read, named `sliceName`, from the file; the
  // reports since `mark` give the reason when it is not written.
  G4bool ConvertReadSlice(const G4String& sliceName, const G4String& fileName, G4int mark);
  // The frames of a multi-frame file after its first, each a slice.
  G4bool ConvertOtherFrames(const G4String& sliceName, const G4String& fileName);
  G4bool OfferToMerge(const G4String& sliceName, const G4String& fileName);
  G4String ResampleSlice(const G4String& sliceName);
  void LogLayer(const DicomZResampler::Layer& layer) const;
  void WriteMergedFiles();
  // How the merged phantom's layers were made, for its sidecar.
  DicomConverter::Layers MergedLayers() const;
  // Tells the progress callback (if any) where the merged write has got.
  void ObserveMergedWrite();
  // The merge stack and the blocks written for it forgotten.
  void ForgetKeptSlices();
  // The run stopped by an allocation that failed, reported as `why`.
  void StopOutOfMemory(const G4String& why);
  void FillReport();

  void Fail(DicomConversionFailure failure, const G4String& text);
  // Stops the run for the report just made (or for `fallback` when the
  // step made none since `mark`).
  void FailByReport(DicomConversionFailure failure, G4int mark, const G4String& fallback);
  G4String ReasonSince(G4int mark, const G4String& fallback) const;
  void Add(const G4String& name, DicomSliceOutcome outcome, const G4String& reason = G4String());
  void Tell(DicomConversionProgress::Stage stage, G4int done, G4int total) const;
  // Once for every slice the run has come to since the last call.
  void TellSlicesDone();

  DicomConverter& converter;
  const DicomConversionOptions& options;
  const DicomReport::Tally& tally;
  DicomConversionReport& report;
  // What the converter had counted before the run.
  std::size_t pathsBefore;
  std::size_t failuresBefore;
  G4int slicesBefore;
  G4long voxelsBefore;
  // Where this run's slices kept for the merged files are in report.slices.
  std::vector<std::size_t> keptSlices;
  // What the run is doing, named in the report of an allocation that fails.
  G4String doing;
  // Where the compression factor came from, for the reports and the failure.
  const char* compressionSource = "the compression factor in Data.dat";
  DicomConversionFailure compressionFailure = DicomConversionFailure::DriverFileUnusable;
  // The frames beyond the first of the multi-frame files read: slices that
  // "Data.dat" lists under one name.
  G4int extraFrames = 0;
  // The run's progress callback (null: none), the slice count of "Data.dat",
  // the bytes handed to output files before the run (before the merged
  // write, once it starts), and the slices counted at the last call.
  const std::function<void(const DicomConversionProgress&)>* progress = nullptr;
  G4int slicesListed = 0;
  std::uint64_t bytesBefore;
  std::size_t slicesTold = 0;
};

#endif
