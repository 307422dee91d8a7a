// Writing "Data.dat" for a folder of DICOM slices: the files are read, one
// series is picked (SeriesChoice.hh), its slices are ordered along the slice
// normal by Image Position (by Slice Location when a slice lacks it) and
// listed with the compression factor and a material section. The index
// warns about what would spoil a conversion: missing or duplicate Slice
// Locations, gaps between slices that don't match their Slice Thickness, and
// slices whose Rows, Columns or Pixel Spacing differ from the first (which a
// merged run refuses).
#ifndef SERIESINDEX_HH
#define SERIESINDEX_HH

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DicomConversion.hh"
#include "DicomSliceInspection.hh"
#include "driver/DicomDriverFile.hh"

// What the index needs of one slice: the attributes the library reads for a
// listing (an attribute the file lacks is empty) and the names of its file.
struct SliceAttributes : DicomSliceSummary
{
  std::string name;      // the file name without ".dcm", as "Data.dat" lists it
  std::string fileName;  // the file's name in its folder
};

// The slices in "Data.dat" order and what the ordering found wrong with them.
struct OrderedSeries
{
  std::vector<SliceAttributes> slices;
  std::vector<std::string> warnings;
  // The first and last position along the slice normal, when ordered by them.
  std::optional<std::pair<double, double>> normalSpan;
};

// Orders slices along the normal of their orientation (row x column cosines)
// by Image Position when every slice has one and the series an orientation;
// ties by Slice Location, then name. Otherwise by Slice Location (ties by
// name), slices without one following by name. Returns the warnings about
// locations, spacing and geometry.
OrderedSeries OrderSeries(std::vector<SliceAttributes> slices);

// A number as the warnings and summaries show it (the stream's default form).
std::string NumberText(double value);

// A number as a command line gives it: the whole text one decimal number
// from `lowest` to `highest`; empty otherwise.
std::optional<double> ParseDecimalWithin(const std::string& text, double lowest, double highest);

// A material section for CT of the human body: NIST material names with upper
// density bounds in g/cm3, the last tissue's above any bone. Past bone
// (denser than tooth enamel) is metal: as far as the calibration's densest
// point reaches, the metals of the tissue materials follow by density
// (kMetals, as their NIST materials: G4_Ti from the last bone bound on,
// G4_STAINLESS-STEEL from 6.25 g/cm3), the last one up to kTopMargin above
// that point, so that the section holds every density the curve gives.
std::vector<DicomDriverFile::MaterialEntry> DefaultMaterials(double densestPoint);

// The text of "Data.dat", as the library's driver-file writer forms it.
std::string DataFileText(const std::vector<SliceAttributes>& slices, int compression,
                         const std::vector<DicomDriverFile::MaterialEntry>& materials);

// What reading one file found, as the library's inspection says it
// (DicomSliceInspection::Kind; `problem` says why a file is not a slice).
struct SliceRead
{
  using Kind = DicomSliceInspection::Kind;
  Kind kind = Kind::Unusable;
  SliceAttributes attributes;
  std::string problem;
};

// Reads the DICOM file at `path`, which its reports name `fileName`.
using SliceReader = std::function<SliceRead(const std::string& path, const std::string& fileName)>;

// The tools' SliceReader: the file as the conversion sees it, inspected by
// the library (InspectDicomSlice, DicomSliceInspection.hh); a file the
// conversion would skip or stop at is left out with the reason.
SliceRead ReadSliceAsConverted(const std::string& path, const std::string& fileName);

// The compression factor of "Data.dat" from a command-line word: a whole
// number from 1 to DicomConversionOptions::kLargestCompression (the
// converter reads it as a 16-bit integer); empty for anything else.
std::optional<int> ParseCompressionFactor(const std::string& text);

// g/cm3: the tissue bins whose density ranges are narrower merge
// (TissueMaterials.hh). The calibrations in use give densities to three
// decimals, so that narrower ranges are one density to them.
constexpr double kDefaultDensityTolerance = 0.001;

struct IndexOptions
{
  int compression = 1;
  std::string materialsPath;  // empty: DefaultMaterials()
  bool force = false;         // replace an existing "Data.dat"
  std::string series;         // the Series Instance UID to index; empty: the only CT series
  bool link = false;          // make NAME.dcm links for slice files named otherwise
  std::string calibration;    // CT2Density.dat from a shipped curve NAME or a FILE; empty: default
  // The tissue materials of the folder's calibration (TissueSection.hh) in
  // place of the material section, bins merged at densityTolerance (g/cm3).
  bool tissueMaterials = false;
  double densityTolerance = kDefaultDensityTolerance;
  // The RT Structure Set to list (a file of the folder); empty: all of the
  // series' (StructureSets.hh).
  std::string structures;
};

enum class IndexResult
{
  Written,
  NoDirectory,
  OutputExists,
  BadMaterials,
  NoSlices,
  WriteFailed,
  SeveralSeries,      // no series chosen: the candidates are listed
  NoSuchSeries,       // --series names none of the folder's series
  BadCalibration,     // --calibration names no shipped curve, or a file the converter can't use
  NoSuchStructureSet  // --structures names no structure set of the series that can be used
};

// One series of the folder, as the listing shows it.
struct SeriesSummary
{
  std::string uid;
  std::string modality;
  std::string description;
  std::size_t slices = 0;
};

struct IndexReport
{
  IndexResult result = IndexResult::NoSlices;
  std::string dataFilePath;
  std::vector<SliceAttributes> slices;  // as listed in "Data.dat"
  std::size_t materialCount = 0;
  std::vector<std::string> warnings;
  std::vector<SeriesSummary> series;                    // every series found, by UID
  std::optional<std::pair<double, double>> normalSpan;  // as OrderedSeries has it
  std::string calibrationSource;  // IndexCalibration::source; empty: the folder's own was kept
  // The series' RT Structure Sets and their ROIs, and which one a
  // conversion uses (StructureSets.hh): a line each.
  std::vector<std::string> structureLines;
};

// Scans the files of `directory` with `reader` and writes
// "<directory>/Data.dat", and "<directory>/CT2Density.dat" when the folder
// has none (IndexCalibration.hh). Failures (no such folder, an existing
// "Data.dat" without `force`, a bad material file or calibration, no readable
// slice, a file that can't be written) are reported with a G4Exception (origin "WriteSeriesIndex"
// or "ReadMaterialSection") and leave any existing "Data.dat" as it was. The reports name the
// folder `shownDirectory` (and its files as in it); empty: `directory`.
IndexReport WriteSeriesIndex(const std::string& directory, const IndexOptions& options,
                             const SliceReader& reader, const std::string& shownDirectory = "");

// What a written index holds, for the tools to print: "wrote PATH: N slices
// from Slice Location A to B, compression C, M materials (default section)"
// (without Slice Locations at both ends: "from Image Position A to B along
// the slice normal", when the series was ordered so), then "; wrote
// DIR/CT2Density.dat: shipped curve NAME" (or ": file FILE"), or "; kept the
// existing DIR/CT2Density.dat".
// `shownPath` names "Data.dat" as the user should read it.
std::string IndexSummary(const IndexReport& report, const IndexOptions& options,
                         const std::string& shownPath);

// The series of a report that indexed none of them (several series, or
// none of the UID asked for), for the user to choose from, one line each:
// "UID  MODALITY  N slices  DESCRIPTION". Empty for any other result.
std::vector<std::string> SeriesListing(const IndexReport& report);

#endif
