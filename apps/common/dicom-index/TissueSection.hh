// The tissue-material section of an index (TissueMaterials.hh) for the
// calibration the folder's conversion will read, "CT2Density.dat" (its own,
// or the one the index writes: IndexCalibration.hh), with the materials'
// file "DicomMaterials.txt" (src/materials/DicomMaterialText.hh) written
// beside it.
#ifndef TISSUESECTION_HH
#define TISSUESECTION_HH

#include <optional>
#include <string>
#include <vector>

#include "IndexCalibration.hh"
#include "SeriesIndex.hh"

struct TissueSection
{
  IndexResult result = IndexResult::Written;  // BadMaterials, WriteFailed
  std::vector<DicomDriverFile::MaterialEntry> section;
};

// Reads the calibration ("<folder>/CT2Density.dat" when it is kept, the
// text to be written otherwise) and writes "<folder>/DicomMaterials.txt"
// (replacing one that is there). A calibration that can't be read or is
// unusable is reported (G4Exception, origin "WriteSeriesIndex",
// FatalErrorInArgument) as BadMaterials, a file that can't be written as
// WriteFailed. The reports name the folder `shownFolder`.
TissueSection WriteTissueSection(const std::string& folder, const std::string& shownFolder,
                                 const IndexCalibration& calibration, double tolerance);

// The --density-tolerance of the tools: a number of g/cm3 from 0 to
// kLargestDensityTolerance (which merges every bin into one material);
// empty for anything else.
constexpr double kLargestDensityTolerance = 10.;
std::optional<double> ParseDensityTolerance(const std::string& text);

// What is wrong with the tissue options of a command line ("" when
// nothing): --materials and --tissue-materials exclude each other, and
// --density-tolerance (`toleranceGiven`) goes with --tissue-materials.
std::string TissueOptionsProblem(const IndexOptions& options, bool toleranceGiven);

#endif
