// DicomHandler converts a series of DICOM CT slices into voxel phantom files.
//
// The driver file "Data.dat" gives the compression factor (pixels per voxel
// side), the number of slices, one slice name per line (the DICOM file is
// the name followed by ".dcm") and the material section: a count, then pairs
// of material name and upper density bound. "CT2Density.dat" gives the
// CT-number to density calibration: a count, then pairs of CT number and
// density; the constructor loads it.
//
// Each slice is walked element by element (implicit VR little-endian,
// explicit VR little- and big-endian, and bare data sets), its pixels are
// rescaled to CT numbers, and every voxel gets a density (piecewise-linear in
// the calibration) and a material index (the number of bounds at or below
// its density). Per slice a run writes "<name>.tvox" (text) and "<name>.tvoxb"
// (binary); merged, it stacks all slices into "ALL.tvox" and "ALL.tvoxb".
//
// Two entry points run the conversion. Convert() takes its folder, output
// mode, compression, log stream and progress callback as options and returns
// what the run did (DicomConversionReport); it never ends the process. CheckFileFormat() is
// the run as hosts have always had it: in the current directory, merged when
// the environment variable DICOM_MERGE_ZSLICES is "1", and ending the process
// when "Data.dat" is missing (status 1) or a slice's elements can't be framed
// (status -10).
//
// The per-step members are public so that a host (or a test) can drive the
// reading, the calibration and the writers one at a time.
#ifndef DicomHandler_h
#define DicomHandler_h 1

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "DicomByteOrder.hh"
#include "DicomConversion.hh"
#include "DicomPixelTable.hh"
#include "globals.hh"

class DicomDensityCalibration;
class DicomMaterialBounds;
class DicomPhantomZSliceHeader;
class DicomPixelReader;
class DicomVoxelWriter;
struct DicomFramePlan;
struct DicomPhantomHead;
struct DicomSliceAttributes;
struct DicomSliceGrid;

namespace DicomReport
{
class Tally;
}
namespace DicomSliceReader
{
struct Result;
}
namespace DicomVoxelWriting
{
struct UnusableVoxels;
}
namespace DicomOutputFile
{
class BinaryFile;
}

class DicomHandler
{
 public:
  // One slice's image (DicomPixelTable.hh), under the name hosts know.
  using PixelTable = DicomPixelTable;

  DicomHandler();
  ~DicomHandler();
  DicomHandler(const DicomHandler&) = delete;
  DicomHandler& operator=(const DicomHandler&) = delete;

  // The conversion run driven by "Data.dat", with the calibration of the
  // folder's "CT2Density.dat".
  static DicomConversionReport Convert(const DicomConversionOptions& options);
  // The conversion run driven by "Data.dat" of the current directory, with
  // the calibration this object loaded; the process ends where the report
  // of the run says so (see the top of this file).
  void CheckFileFormat();

  // --- DICOM reading ---
  // Reads one slice file from its first byte up to and including the pixels.
  // Returns false when the slice must be skipped (a report was made): no
  // pixel table is left then. Among those are a Modality other than CT
  // (unless the run converts any), pixels wider than 16 bits and no Pixel
  // Spacing. The slice's Z is its Image Position along the slice normal,
  // Slice Location where the two agree. The name is used in reports only. A
  // file whose elements can't be framed ends the process (status -10). A
  // folder or a device is refused unread; a pipe is read as it streams.
  G4bool ReadFile(FILE* dicom, const G4String& fileName = "DICOM file");
  // Keeps the attributes the conversion needs from one element's value.
  void GetInformation(const unsigned int& tag, const char* value);
  // Reads rows x columns pixels from the current position into a new pixel
  // table, rescaled to CT numbers. Returns 1 when every pixel was read.
  G4int ReadData(FILE* dicom);
  // Skip the content of a sequence of defined length, of a sequence of
  // undefined length (up to and including its Sequence Delimitation), and of
  // an item of undefined length (up to and including its Item Delimitation).
  // They frame elements as the data set being read does; each returns 1 on
  // success and 0 when the file ends or its framing is broken.
  G4int read_defined_nested(FILE* nested, G4int nBytes);
  G4int read_undefined_nested(FILE* nested);
  G4int read_undefined_item(FILE* nested);
  // Decodes the integer that starts at bytes in the byte order of the file
  // being read; the type of value gives the width.
  template <class Type>
  void GetValue(const char* bytes, Type& value) const;
  // The same decoding in a given byte order (the file meta information is
  // little-endian whatever the data set uses).
  template <class Type>
  static Type Decode(const char* bytes, G4bool little);

  // --- CT-number to density calibration ---
  // Loads "CT2Density.dat"; a table the run can't trust is warned about,
  // naming the line, kept as read and given as unusable in the run's report.
  void ReadPixel2Density();
  G4float Pixel2density(G4int pixel) const;

  // --- Density to material mapping ---
  // Adds the material section read from the stream; a section refused (a
  // count or bound that is no number, two materials with one bound) is
  // reported and adds nothing.
  void ReadMaterialIndices(std::istream& finData);
  unsigned int GetMaterialIndex(G4float density) const;

  // --- Phantom files ---
  void WriteTextZSlice(const char* sliceName);
  void WriteBinZSlice(const char* sliceName);
  void WriteTextAllSlices(const DicomPhantomZSliceHeader* dcmPZSH);
  void WriteBinAllSlices(const DicomPhantomZSliceHeader* dcmPZSH);
  // The voxel blocks of one pixel table of the current rows x columns,
  // averaged over compression x compression pixel blocks.
  void WriteTextZSliceMaterialIndices(std::ostream& fout, const G4int* const* pixels);
  void WriteTextZSliceDensities(std::ostream& fout, const G4int* const* pixels);
  void WriteBinZSliceMaterialIndices(FILE* fout, const G4int* const* pixels);
  void WriteBinZSliceDensities(FILE* fout, const G4int* const* pixels);

  // --- State of the slice last read ---
  short GetCompression() const { return compression; }
  G4int GetSliceCount() const { return sliceCount; }
  short GetRows() const { return rows; }
  short GetColumns() const { return columns; }
  short GetBitsAllocated() const { return bitsAllocated; }
  G4double GetPixelSpacingX() const { return pixelSpacingX; }
  G4double GetPixelSpacingY() const { return pixelSpacingY; }
  G4double GetSliceThickness() const { return sliceThickness; }
  G4double GetSliceLocation() const { return sliceLocation; }
  G4int GetRescaleIntercept() const { return rescaleIntercept; }
  G4int GetRescaleSlope() const { return rescaleSlope; }
  G4bool IsLittleEndian() const { return littleEndian; }
  G4bool IsImplicitVR() const { return implicitVR; }
  G4bool IsMergeZSlices() const { return mergeZSlices; }
  const PixelTable* GetPixelTable() const { return pixelTable.get(); }
  const std::map<G4float, G4String>& GetMaterialBounds() const;
  G4int GetCalibrationPoints() const;

  // --- Run statistics ---
  // Slices whose phantom data were written (per slice, or into the merged files).
  G4int GetSlicesConverted() const { return slicesConverted; }
  // Voxels written to the text phantom files of the run.
  G4long GetVoxelsWritten() const { return voxelsWritten; }
  // Phantom files created (text and binary).
  G4int GetFilesWritten() const { return filesWritten; }

 private:
  // A converter of the folder's files (empty: the current directory); the
  // calibration is loaded from there.
  explicit DicomHandler(std::string runFolder);

  // What a run has done so far, and the tally of its reports.
  struct RunRecord;
  // The run of both entry points, with this object's folder and calibration.
  void RunConversion(const DicomConversionOptions& options, DicomReport::Tally& tally,
                     DicomConversionReport& report);

  // Run steps: a step that stops the run says why in the record; those that
  // return G4bool return false then.
  void RunSteps(const DicomConversionOptions& options, RunRecord& run);
  G4bool ReadDriverFileFirstPass(RunRecord& run);
  G4bool ReadDriverNumbers(FILE* driver, G4int& factor);
  G4bool CheckCompression(G4int factor, const char* source);
  G4bool CheckCompressionFits(const G4String& sliceName, RunRecord& run);
  void ConvertSlices(FILE* driver, RunRecord& run);
  G4bool ConvertOneSlice(const G4String& sliceName, DicomPhantomZSliceHeader& merged,
                         RunRecord& run);
  // The slice (or frame) just read, named `sliceName`, from the file; the
  // reports since `mark` give the reason when it is not written.
  G4bool ConvertReadSlice(const G4String& sliceName, const G4String& fileName, G4int mark,
                          DicomPhantomZSliceHeader& merged, RunRecord& run);
  // The frames of a multi-frame file after its first, each a slice.
  G4bool ConvertOtherFrames(const G4String& sliceName, const G4String& fileName,
                            DicomPhantomZSliceHeader& merged, RunRecord& run);
  DicomPhantomZSliceHeader BuildSliceHeader() const;
  G4bool KeepSliceForMerge(const G4String& sliceName, const G4String& fileName,
                           DicomPhantomZSliceHeader& merged, RunRecord& run);
  G4bool RefuseNotAxialForMerge(const G4String& sliceName, const G4String& reason, RunRecord& run);
  void WriteMergedFiles(const DicomPhantomZSliceHeader& merged, RunRecord& run);
  // Tells the run's progress callback (if any) where the merged write has got.
  void ObserveMergedWrite(RunRecord& run);

  // Reading one slice file: read, skipped (reported), or a file whose
  // elements can't be framed, at which a run stops.
  enum class SliceRead
  {
    Read,
    Skipped,
    Unframeable
  };
  SliceRead ReadSlice(FILE* dicom, const G4String& fileName);
  // Encapsulated Pixel Data, from its first fragment item: decoded into a
  // new pixel table. False when the slice is skipped (reported).
  G4bool ReadEncapsulatedData(FILE* dicom, const DicomSliceAttributes& attributes);
  // A multi-frame file: its frames are placed (DicomFramePositions) and the
  // first is read; ReadFrame reads another (ApplyFrame: its attributes and
  // place stand for the file's).
  SliceRead ReadFirstFrame(FILE* dicom, const DicomSliceReader::Result& result);
  G4bool ReadFrame(FILE* dicom, std::size_t frame);
  void ApplyFrame(std::size_t frame);
  // Whether the file holds every frame (compressed: whether the fragments
  // of each can be found, read once here), and a compressed frame decoded.
  G4bool FramesFit(FILE* dicom, const DicomSliceReader::Result& result, G4int frameCount);
  G4bool DecodeFrame(std::size_t frame);
  // The image the pixel reader is given: the kept size, bits, byte order and
  // rescale (a template so that this header needs no pixel reader type).
  template <class Image>
  Image CurrentImage() const;
  // Reading: the attributes a slice file holds replace the kept ones.
  void Keep(const DicomSliceAttributes& attributes);
  // The slice's Z and whether it is axial, from its patient geometry.
  void Place(const DicomSliceAttributes& attributes);

  // Calibration and materials.
  std::vector<G4String> MaterialNames() const;
  void ForgetVoxelValues();

  // Phantom files: what the voxel writer and the heads are given.
  DicomSliceGrid Grid() const;
  DicomPhantomHead SliceHead(G4bool binary) const;
  // The two files of a run, the slice's or the merged ones, with their heads.
  void WriteZSliceFiles(const char* sliceName);
  void WriteAllSlicesFiles(const DicomPhantomZSliceHeader& merged);
  G4bool CanWrite(const char* origin, G4bool needsTable) const;
  // Creates the text phantom file, says so, hands its stream to
  // write(stream) for the head and the blocks, and counts the file when all
  // of it was written and it has its final name.
  template <class Write>
  void WriteTextFile(const G4String& fileName, const char* origin, std::size_t tables, Write write);
  // The binary phantom file, null when it can't be created (reported); it
  // counts once committed.
  std::unique_ptr<DicomOutputFile::BinaryFile> CreateBinaryFile(const G4String& fileName,
                                                                const char* origin);
  void CommitBinaryFile(DicomOutputFile::BinaryFile* file, const G4String& fileName,
                        const char* origin);
  // A phantom file not created or not written: reported and listed.
  void ReportNotWritten(const char* origin, const char* kind, const G4String& fileName,
                        const G4String& reason, G4bool created);
  // Every file written since the counts were taken, none failed.
  G4bool WroteAllSince(G4int filesBefore, std::size_t failuresBefore) const;
  // The patient-frame sidecar "NAME.json" of a phantom written from `header`
  // and the run's sidecar slices; one not written is reported and listed.
  void WriteSidecar(const G4String& phantomName, const DicomPhantomZSliceHeader& header,
                    RunRecord& run);

  // Fields of the converter, in this order.
  short compression;
  G4int sliceCount;
  short rows;
  short columns;
  short bitsAllocated;
  G4int largestPixelValue;
  G4int smallestPixelValue;
  G4double pixelSpacingX;
  G4double pixelSpacingY;
  G4double sliceThickness;
  G4double sliceLocation;
  G4int rescaleIntercept;
  G4int rescaleSlope;
  G4bool littleEndian;
  G4bool implicitVR;
  short pixelRepresentation;
  std::vector<std::unique_ptr<PixelTable>> sliceTables;
  std::unique_ptr<PixelTable> pixelTable;
  G4bool mergeZSlices;
  // The collaborators: the calibration and the material bounds, the voxel
  // writer that forms the phantom blocks from them, and the pixel reader
  // (whose memory holds the pixel tables' values).
  std::unique_ptr<DicomDensityCalibration> calibration;
  std::unique_ptr<DicomMaterialBounds> materials;
  std::unique_ptr<DicomVoxelWriter> voxelWriter;
  std::unique_ptr<DicomPixelReader> pixelReader;

  // The rescale as decimal values: used when the slope is not a whole number,
  // so that a slope such as 0.5 is not truncated to 0.
  G4double rescaleInterceptValue;
  G4double rescaleSlopeValue;
  // State of the file being read, for its reports, and why it is not part
  // of a box of voxels (oblique, tilted; empty when axial).
  G4String currentFileName;
  G4String notAxialReason;
  // Slices of any Modality are read (DicomConversionOptions::anyModality).
  G4bool anyModality = false;
  // Run statistics.
  G4int slicesConverted;
  G4long voxelsWritten;
  G4int filesWritten;
  // The voxels of the text files written whose density is -1 or whose
  // material index is past the material section.
  std::unique_ptr<DicomVoxelWriting::UnusableVoxels> unusableWritten;
  // Where every file is read and written, and the paths of the phantom files
  // written so far, in the order created.
  std::string folder;
  std::vector<std::string> writtenPaths;
  // The phantom files that could not be written, in the order tried.
  std::vector<DicomOutputFailure> unwrittenOutputs;
  // How "CT2Density.dat" loaded, for the reports of the runs.
  DicomCalibrationState calibrationState = DicomCalibrationState::Usable;
  G4String calibrationText;
  // The attributes of the slice last read, from its file alone (no earlier
  // slice's values stand in), for the sidecars.
  std::unique_ptr<DicomSliceAttributes> sliceAttributes;
  // The frames of the multi-frame file last read (null for a single-frame
  // one).
  std::unique_ptr<DicomFramePlan> framePlan;
};

template <class Type>
Type DicomHandler::Decode(const char* bytes, G4bool little)
{
  return DicomByteOrder::Decode<Type>(bytes, little);
}

template <class Type>
void DicomHandler::GetValue(const char* bytes, Type& value) const
{
  value = Decode<Type>(bytes, littleEndian);
}

#endif
