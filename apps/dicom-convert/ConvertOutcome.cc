#include "ConvertOutcome.hh"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "ConvertFolder.hh"

namespace
{
// A number as the phantom files write it (the streams' default format).
template <class Number>
std::string Shown(Number value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

// "CT numbers A to B", or "CT number A" when they are one.
template <class Number>
std::string Range(const std::string& plural, const std::string& singular, Number lowest,
                  Number highest)
{
  if (lowest == highest) {
    return singular + " " + Shown(lowest);
  }
  return plural + " " + Shown(lowest) + " to " + Shown(highest);
}

// "N voxels have" or "1 voxel has".
std::string VoxelsHave(G4long voxels)
{
  return std::to_string(voxels) + (voxels == 1 ? " voxel has" : " voxels have");
}

void AddCalibration(const DicomConversionReport& report, std::vector<RunProblem>& problems)
{
  if (report.calibration == DicomCalibrationState::Usable) {
    return;
  }
  // The library's text names the file and what is wrong with it.
  const bool missing = report.calibration == DicomCalibrationState::Missing;
  const std::string why = !report.calibrationText.empty() ? std::string(report.calibrationText)
                          : missing                       ? "CT2Density.dat can't be opened"
                                                          : "CT2Density.dat can't be used";
  problems.push_back(
      {DicomConvertExit::CalibrationUnusable,
       std::string("calibration ") + (missing ? "missing" : "unusable") + ": " + why});
}

// Every file not written with its reason; slices whose phantom data were not
// written without a file named for them are said in one line.
void AddOutputs(const std::string& directory, const DicomConversionReport& report,
                std::vector<RunProblem>& problems)
{
  for (const DicomOutputFailure& output : report.outputsNotWritten) {
    problems.push_back({DicomConvertExit::OutputNotWritten,
                        NameInFolder(directory, output.file) + " not written: " + output.reason});
  }
  if (!report.outputsNotWritten.empty()) {
    return;
  }
  const DicomSliceResult* first = nullptr;
  G4int notWritten = 0;
  for (const DicomSliceResult& slice : report.slices) {
    if (slice.outcome == DicomSliceOutcome::NotWritten) {
      first = first != nullptr ? first : &slice;
      ++notWritten;
    }
  }
  if (first != nullptr) {
    problems.push_back({DicomConvertExit::OutputNotWritten,
                        "the phantom files of " + std::to_string(notWritten) +
                            (notWritten == 1 ? " slice" : " slices") + " not written (" +
                            first->name + ": " + first->reason + ")"});
  }
}

void AddSkippedSlices(const DicomConversionReport& report, std::vector<RunProblem>& problems)
{
  const G4int skipped = report.slicesListed - report.slicesConverted;
  if (skipped > 0) {
    problems.push_back({DicomConvertExit::SlicesSkipped,
                        std::to_string(skipped) + " of " + std::to_string(report.slicesListed) +
                            " slices listed in Data.dat not converted"});
  }
}

void AddOutsideCalibration(const DicomConversionReport& report, std::vector<RunProblem>& problems)
{
  const DicomUnusableVoxels& outside = report.outsideCalibration;
  if (outside.voxels == 0) {
    return;
  }
  const bool one = outside.lowestCTNumber == outside.highestCTNumber;
  problems.push_back(
      {DicomConvertExit::DensityOutsideCalibration,
       VoxelsHave(outside.voxels) + " density -1: " +
           Range("CT numbers", "CT number", outside.lowestCTNumber, outside.highestCTNumber) +
           (one ? " lies" : " lie") + " outside the calibration of CT2Density.dat (--clamp gives " +
           (outside.voxels == 1 ? "it" : "them") + " the density of its nearest end)"});
}

void AddPastMaterials(const DicomConversionReport& report, std::vector<RunProblem>& problems)
{
  const DicomUnusableVoxels& past = report.pastMaterials;
  if (past.voxels == 0) {
    return;
  }
  const std::string bound = report.largestMaterialBound
                                ? "at or above the largest material bound " +
                                      Shown(*report.largestMaterialBound) + " of Data.dat"
                                : "and the material section of Data.dat lists no material";
  problems.push_back(
      {DicomConvertExit::MaterialPastSection,
       VoxelsHave(past.voxels) + " " +
           Range("density", "density", past.lowestDensity, past.highestDensity) + " (" +
           Range("CT numbers", "CT number", past.lowestCTNumber, past.highestCTNumber) + "), " +
           bound});
}
}  // namespace

const std::vector<DicomConvertExit>& StatusPrecedence()
{
  static const std::vector<DicomConvertExit> order = {
      DicomConvertExit::CalibrationUnusable,       DicomConvertExit::OutputNotWritten,
      DicomConvertExit::StructuresUnusable,        DicomConvertExit::SlicesSkipped,
      DicomConvertExit::DensityOutsideCalibration, DicomConvertExit::MaterialPastSection,
      DicomConvertExit::PreviewNotWritten};
  return order;
}

std::vector<RunProblem> ProblemsOf(const std::string& directory,
                                   const DicomConversionReport& report)
{
  std::vector<RunProblem> problems;
  AddCalibration(report, problems);
  AddOutputs(directory, report, problems);
  AddSkippedSlices(report, problems);
  AddOutsideCalibration(report, problems);
  AddPastMaterials(report, problems);
  return InPrecedence(std::move(problems));
}

std::vector<RunProblem> InPrecedence(std::vector<RunProblem> problems)
{
  const auto rank = [](const RunProblem& problem) {
    const std::vector<DicomConvertExit>& order = StatusPrecedence();
    return std::distance(order.begin(), std::find(order.begin(), order.end(), problem.status));
  };
  std::stable_sort(problems.begin(), problems.end(),
                   [&rank](const RunProblem& a, const RunProblem& b) { return rank(a) < rank(b); });
  return problems;
}

DicomConvertExit StatusOf(const std::vector<RunProblem>& problems, bool previewFailed)
{
  if (!problems.empty()) {
    return problems.front().status;
  }
  return previewFailed ? DicomConvertExit::PreviewNotWritten : DicomConvertExit::Success;
}
