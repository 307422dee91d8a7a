// phantom-info: a summary of a text phantom file or a sub-phantom file that
// can go into a report: voxel grid and extents, and per material its voxel
// count, volume fraction and density range (and, for a sub-phantom, its
// mass), with a warning when voxels point past the material list or lie
// outside the calibration.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "DicomVoxelPhantom.hh"
#include "G4ios.hh"
#include "PhantomFigures.hh"
#include "StructureFigures.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"

namespace
{
const char* const kTool = "phantom-info";

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool << " PHANTOM.tvox|SUBPHANTOM.tvoxp [--structures RTSTRUCT.dcm]\n"
      << "Prints a summary of a text phantom file (a per-slice file or ALL.tvox) or of a\n"
      << "sub-phantom file (phantom.tvoxp, written by dicom-intersect): voxel counts and\n"
      << "sizes, extents, and per material its index, name, voxel count, volume fraction,\n"
      << "volume and minimum, mean and maximum density (g/cm3). For a sub-phantom only the\n"
      << "voxels inside the solid count: the fraction is of those, each material's mass\n"
      << "(g) is given, and the voxels outside the solid are counted apart.\n"
      << "Warns about material indices past the material list and densities of -1\n"
      << "(CT numbers outside the calibration table).\n"
      << "--structures FILE: per ROI of the RT Structure Set (drawn in the frame of reference\n"
      << "of the phantom's sidecar) its voxels, volume (cm3), mass (g), mean density and the\n"
      << "materials it holds with their voxel counts; a voxel is the ROI's when its centre\n"
      << "lies inside the ROI's contours on its layer.\n"
      << "Exit status: 0 success, " << ExitCode(PhantomInfoExit::UsageError) << " usage error, "
      << ExitCode(PhantomInfoExit::UnreadablePhantom) << " unreadable or malformed phantom file, "
      << ExitCode(PhantomInfoExit::StructuresUnusable)
      << " a structure set that can't be read or used with the phantom.\n";
}

// Starts a line of the tool's own output.
std::ostream& Line()
{
  return G4cout << kTool << ": ";
}

void PrintGeometry(const std::string& path, const DicomVoxelPhantom& phantom)
{
  Line() << (phantom.subPhantom ? "sub-phantom " : "phantom ") << path << G4endl;
  Line() << "voxels " << phantom.voxelsX << " x " << phantom.voxelsY << " x " << phantom.voxelsZ
         << " = " << phantom.VoxelCount() << G4endl;
  const double volume = phantom.VoxelSize().x() * phantom.VoxelSize().y() * phantom.VoxelSize().z();
  Line() << "voxel size " << phantom.VoxelSize().x() << " x " << phantom.VoxelSize().y() << " x "
         << phantom.VoxelSize().z() << " mm (" << volume << " mm3)" << G4endl;
  Line() << "extent X " << phantom.xMin << " to " << phantom.xMax << " mm, Y " << phantom.yMin
         << " to " << phantom.yMax << " mm, Z " << phantom.zMin << " to " << phantom.zMax << " mm"
         << G4endl;
  Line() << "materials " << phantom.MaterialCount() << G4endl;
}

// The voxels a sub-phantom holds and those it doesn't.
void PrintSolid(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics)
{
  const DensityStatistics inside = statistics.Total();
  const double voxelVolume = VoxelVolumeCm3(phantom);
  Line() << "inside the solid " << inside.voxels << " voxels, " << inside.Volume(voxelVolume)
         << " cm3, " << inside.Mass(voxelVolume) << " g" << G4endl;
  Line() << "outside the solid " << statistics.outsideSolid << " voxels" << G4endl;
  if (statistics.unplaced > 0) {
    Line() << "note: " << statistics.unplaced << " of the inside voxels, in "
           << phantom.unplacedRows.size()
           << " rows that list fewer voxels than their range, are counted but have no place "
              "in the grid"
           << G4endl;
  }
}

struct TableLayout
{
  std::size_t nameWidth;
  bool withMass;  // a sub-phantom's table: densities in g/cm3, so masses in g
};

// What a row's fraction is of, and the volume of a voxel (cm3).
struct TableTotals
{
  std::uint64_t voxels;
  double voxelVolume;
};

constexpr int kIndexWidth = 6;
constexpr int kCountWidth = 11;
constexpr int kNumberWidth = 12;

void PrintTableHead(const TableLayout& layout)
{
  std::ostream& out = Line();
  out << std::setw(kIndexWidth) << "index"
      << "  " << std::left << std::setw(static_cast<int>(layout.nameWidth)) << "material"
      << std::right << std::setw(kCountWidth) << "voxels" << std::setw(kNumberWidth) << "fraction"
      << std::setw(kNumberWidth) << "volume/cm3";
  if (layout.withMass) {
    out << std::setw(kNumberWidth) << "mass/g";
  }
  out << std::setw(kNumberWidth) << "min g/cm3" << std::setw(kNumberWidth) << "mean g/cm3"
      << std::setw(kNumberWidth) << "max g/cm3" << G4endl;
}

void PrintTableRow(const TableLayout& layout, const std::string& index, const std::string& name,
                   const DensityStatistics& figures, const TableTotals& totals)
{
  const double fraction = static_cast<double>(figures.voxels) / static_cast<double>(totals.voxels);
  std::ostream& out = Line();
  out << std::setw(kIndexWidth) << index << "  " << std::left
      << std::setw(static_cast<int>(layout.nameWidth)) << name << std::right
      << std::setw(kCountWidth) << figures.voxels << std::setw(kNumberWidth) << fraction
      << std::setw(kNumberWidth) << figures.Volume(totals.voxelVolume);
  if (layout.withMass) {
    out << std::setw(kNumberWidth) << figures.Mass(totals.voxelVolume);
  }
  if (figures.voxels == 0) {
    out << std::setw(kNumberWidth) << "-" << std::setw(kNumberWidth) << "-"
        << std::setw(kNumberWidth) << "-";
  }
  else {
    out << std::setw(kNumberWidth) << figures.minDensity << std::setw(kNumberWidth)
        << figures.MeanDensity() << std::setw(kNumberWidth) << figures.maxDensity;
  }
  out << G4endl;
}

void PrintMaterialTable(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics)
{
  TableLayout layout{std::strlen("(out of range)"), phantom.subPhantom};
  for (const std::string& name : phantom.materialNames) {
    layout.nameWidth = std::max(layout.nameWidth, name.size());
  }
  // Fractions are of the voxels that count: every voxel of a text phantom,
  // those inside the solid of a sub-phantom.
  const TableTotals totals{statistics.Total().voxels, VoxelVolumeCm3(phantom)};
  PrintTableHead(layout);
  for (std::size_t index = 0; index < phantom.MaterialCount(); ++index) {
    PrintTableRow(layout, std::to_string(index), phantom.materialNames[index],
                  statistics.materials[index], totals);
  }
  if (statistics.outOfRange.voxels > 0) {
    PrintTableRow(layout, ">=" + std::to_string(phantom.MaterialCount()), "(out of range)",
                  statistics.outOfRange, totals);
  }
}

// "1 voxel has" or "N voxels have".
std::string VoxelsHave(std::uint64_t count)
{
  return std::to_string(count) + (count == 1 ? " voxel has" : " voxels have");
}

void PrintWarnings(const DicomVoxelPhantom& phantom, const PhantomStatistics& statistics)
{
  if (statistics.outOfRange.voxels > 0) {
    Line() << "warning: " << VoxelsHave(statistics.outOfRange.voxels) << " a material index of "
           << phantom.MaterialCount() << " or more, past the " << phantom.MaterialCount()
           << " materials of the file (largest index " << statistics.largestIndex
           << "): a density at or above the last bound of the material section" << G4endl;
  }
  if (statistics.outsideCalibration > 0) {
    Line() << "warning: " << VoxelsHave(statistics.outsideCalibration)
           << " density -1: CT numbers outside the calibration table" << G4endl;
  }
}
// The figures of each ROI of the structure set at `structuresPath` on the
// phantom at `path`, read again with its voxels and sidecar; false, with a
// line saying why, when it can't be used with the phantom.
bool PrintStructures(const std::string& path, const std::string& structuresPath)
{
  const std::optional<DicomVoxelPhantom> read = ReadDicomVoxelPhantom(path);
  if (!read) {
    return false;
  }
  const DicomVoxelPhantom& phantom = *read;
  const DicomStructureSetReading reading = ReadDicomStructureSet(structuresPath, structuresPath);
  std::string problem = reading.set ? "" : reading.problem;
  if (problem.empty() && !phantom.patientFrame) {
    problem = "--structures needs the phantom's patient frame, from the sidecar beside it";
  }
  if (problem.empty()) {
    problem = DicomStructureFrameMismatch(*reading.set, phantom.patientFrame->frameOfReferenceUID);
  }
  if (!problem.empty()) {
    G4cerr << kTool << ": " << problem << G4endl;
    return false;
  }
  for (const std::string& line :
       StructureFigureLines(phantom, FiguresOfStructures(phantom, *reading.set))) {
    Line() << line << G4endl;
  }
  return true;
}

int RunTool(int argc, char** argv)
{
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  const bool withStructures = argc == 4 && std::strcmp(argv[2], "--structures") == 0;
  const bool onePhantomFile = (argc == 2 || withStructures) && argv[1][0] != '-';
  if (!help && !onePhantomFile) {
    ReportUsageError(kTool, "expected one phantom file");
  }
  if (const std::optional<int> status =
          StatusWithoutWork(help || onePhantomFile, help, PrintUsage)) {
    return *status;
  }
  ToolExceptionHandler handler(kTool);
  const std::string path = argv[1];
  const std::optional<PhantomFigures> figures = ReadPhantomFigures(path, path);
  if (!figures) {
    return ExitCode(PhantomInfoExit::UnreadablePhantom);
  }
  const DicomVoxelPhantom& phantom = figures->phantom;
  const PhantomStatistics& statistics = figures->statistics;
  PrintGeometry(path, phantom);
  if (phantom.subPhantom) {
    PrintSolid(phantom, statistics);
  }
  PrintMaterialTable(phantom, statistics);
  PrintWarnings(phantom, statistics);
  if (withStructures && !PrintStructures(path, argv[3])) {
    return ExitCode(PhantomInfoExit::StructuresUnusable);
  }
  return ExitCode(PhantomInfoExit::Success);
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kTool, ExitCode(PhantomInfoExit::UnreadablePhantom),
                            [argc, argv] { return RunTool(argc, argv); });
}
