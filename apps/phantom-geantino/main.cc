// phantom-geantino: geantinos through the voxel geometry of a phantom, as
// DicomPhantomGeometry builds it in a Geant4 application, with the length
// each ray travels in every material. A check of the geometry (each ray's
// lengths can be compared with a traversal of the voxel grid) and a measure
// of the navigation's speed (--random).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DicomPhantomGeometry.hh"
#include "DicomVoxelPhantom.hh"
#include "G4ios.hh"
#include "GeantinoRun.hh"
#include "PhantomWorld.hh"
#include "RayFile.hh"
#include "RayPaths.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolExitStatus.hh"
#include "ToolMemoryGuard.hh"

namespace
{
const char* const kTool = "phantom-geantino";

// The exit codes are taken from PhantomGeantinoExit, the same enumeration RunTool returns from, so
// the text follows a change of their values.
void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool
      << " PHANTOM [--rays FILE] [--frame phantom|patient] [--nominal-densities]\n"
      << "       [--no-skip-equal] [--random N] [--threads T]\n"
      << "Shoots geantinos through the voxel geometry of PHANTOM (ALL.tvox, ALL.tvoxb,\n"
      << "phantom.tvoxp, or a folder whose Data.dat lists per-slice files) placed by\n"
      << "DicomPhantomGeometry, with the tissue materials of a DicomMaterials.txt beside it.\n"
      << "  --rays FILE          one ray per line, \"X Y Z DX DY DZ\" (mm; a start point, maybe\n"
      << "                       outside the phantom, and a direction), in the chosen frame;\n"
      << "                       prints for ray K (from 0) \"ray K MATERIAL LENGTH\" per material\n"
      << "                       crossed, in the order first entered, then \"ray K total LENGTH\n"
      << "                       voxels N\"\n"
      << "  --frame F            phantom (the frame of the head's extents, default) or patient\n"
      << "                       (the DICOM patient frame of the sidecar NAME.json)\n"
      << "  --nominal-densities  one material per name at its own density, in place of a\n"
      << "                       material per density bin (every voxel within 1 % of its own)\n"
      << "  --no-skip-equal      a step at every voxel face, also between equal materials\n"
      << "  --random N           N geantinos from random points on a box around the phantom;\n"
      << "                       prints geantinos per second and steps per geantino\n"
      << "  --threads T          worker threads (default 1: a sequential run)\n"
      << "Without G4ENSDFSTATEDATA an empty ENSDFSTATE.dat is supplied (geantinos need no\n"
      << "nuclear data).\n"
      << "Exit status: 0 success, " << ExitCode(PhantomGeantinoExit::UsageError) << " usage error, "
      << ExitCode(PhantomGeantinoExit::PhantomUnusable) << " phantom unreadable or unusable, "
      << ExitCode(PhantomGeantinoExit::GeometryFailed) << " geometry not built, "
      << ExitCode(PhantomGeantinoExit::RaysUnreadable) << " ray file unreadable.\n";
}

// An empty raysPath and a randomRays of 0 stand for options that weren't given; ParseArguments
// uses this to refuse a run with nothing to shoot.
struct Arguments
{
  std::string phantomPath;
  std::string raysPath;
  DicomPhantomGeometryOptions options;
  long randomRays = 0;
  int threads = 1;
  bool help = false;
};

// Takes the options in any order. A help flag doesn't end the loop, so a bad option after it is
// still reported as a usage error.
bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "-h" || argument == "--help") {
      arguments.help = true;
    }
    else if (argument == "--rays") {
      // An empty file name is refused here because an empty raysPath would later read as no --rays
      // at all.
      if (!hasValue || *argv[i + 1] == '\0') {
        return ReportUsageError(kTool, "--rays needs a file of rays");
      }
      arguments.raysPath = argv[++i];
    }
    else if (argument == "--frame") {
      if (!ParseGeometryFrame(hasValue ? argv[++i] : "", arguments.options)) {
        return ReportUsageError(kTool, "--frame needs phantom or patient");
      }
    }
    else if (argument == "--nominal-densities") {
      arguments.options.nominalDensities = true;
    }
    else if (argument == "--no-skip-equal") {
      arguments.options.skipEqualMaterials = false;
    }
    else if (argument == "--random") {
      if (!hasValue || !ParseCountWithin(argv[++i], 1, 1000000000L, arguments.randomRays)) {
        return ReportUsageError(kTool, "--random needs a number of geantinos (1 or more)");
      }
    }
    else if (argument == "--threads") {
      // Parsed as a long, the type ParseCountWithin fills; the upper bound of 1024 keeps the cast
      // to int below lossless.
      long threads = 0;
      if (!hasValue || !ParseCountWithin(argv[++i], 1, 1024, threads)) {
        return ReportUsageError(kTool, "--threads needs a number of threads (1 to 1024)");
      }
      arguments.threads = static_cast<int>(threads);
    }
    else if (!TakeOperand(kTool, argument, arguments.phantomPath, "phantom")) {
      return false;
    }
  }
  // Help comes before the checks for missing arguments, or "--help" alone would be refused for
  // want of a phantom.
  if (arguments.help) {
    return true;
  }
  if (arguments.phantomPath.empty()) {
    return ReportUsageError(kTool, "no phantom given");
  }
  if (arguments.raysPath.empty() && arguments.randomRays == 0) {
    return ReportUsageError(kTool, "nothing to shoot: give --rays FILE or --random N");
  }
  return true;
}

// The steps are summed as integers and divided as G4double: two geantinos of 10 and 11 steps give
// 21 / 2 = 10.5 steps each, not 10. The traces must not be empty, as their number is the divisor;
// --random takes 1 or more.
void PrintSpeed(const std::vector<GeantinoTrace>& traces, G4double seconds)
{
  std::size_t steps = 0;
  for (const GeantinoTrace& trace : traces) {
    steps += trace.steps;
  }
  const auto count = static_cast<G4double>(traces.size());
  G4cout << kTool << ": random " << traces.size() << " geantinos in " << seconds
         << " s: " << count / seconds << " geantinos/s, " << static_cast<G4double>(steps) / count
         << " steps per geantino" << G4endl;
}

// Goes through command line, phantom, ray file and geometry in that order, and each failure
// returns its own exit status before the next stage starts. One GeantinoRun then serves both the
// rays of the file and the random ones.
int RunTool(int argc, char** argv)
{
  Arguments arguments;
  const bool commandLineGood = ParseArguments(argc, argv, arguments);
  if (const std::optional<int> status =
          StatusWithoutWork(commandLineGood, arguments.help, PrintUsage)) {
    return *status;
  }
  SupplyEnsdfStateDataNoting(kTool, "geantinos need no nuclear data");
  ToolExceptionHandler handler(kTool);
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(arguments.phantomPath);
  // Check is reached only when the phantom was read. Both must succeed before materialOf below
  // indexes the phantom's arrays.
  if (!phantom || !phantom->Check()) {
    return ExitCode(PhantomGeantinoExit::PhantomUnusable);
  }
  // Stays empty when only --random is given; the first Shoot then gets an empty list.
  std::vector<GeantinoRay> rays;
  if (!arguments.raysPath.empty()) {
    std::optional<std::vector<GeantinoRay>> read = ReadRayFile(arguments.raysPath);
    if (!read) {
      return ExitCode(PhantomGeantinoExit::RaysUnreadable);
    }
    rays = std::move(*read);
  }
  arguments.options.tissueMaterialsFile = TissueMaterialsBeside(arguments.phantomPath);
  // A ray of the file may start outside the phantom, so the start points are passed on when the
  // world is made. The random rays can't be among them: they are drawn later, from the rotation
  // and translation of the placed geometry.
  std::vector<G4ThreeVector> starts;
  for (const GeantinoRay& ray : rays) {
    starts.push_back(ray.start);
  }
  const PhantomInWorld placed = PlacePhantomInVacuum(*phantom, starts, arguments.options);
  if (!placed.geometry) {
    return ExitCode(PhantomGeantinoExit::GeometryFailed);
  }
  // These are plain pointers into what placed holds. As placed is declared before run and
  // materialOf, it is destroyed after them; keep that order.
  const DicomPhantomGeometry* geometry = placed.geometry.get();
  G4VPhysicalVolume* world = placed.world;

  GeantinoRun run([world] { return world; }, arguments.threads);
  // materialOf returns a reference, so the name of the outside material needs a string that lives
  // as long as the calls do. The lambda's written return type matters too: a deduced one would be
  // a copy, and the reference to it would dangle.
  const std::string outsideName = arguments.options.outsideMaterial;
  const MaterialOfCopy materialOf = [&](G4int copyNo) -> const std::string& {
    // Goes from copy number to voxel offset to material index. kOutsideSolid is a marker and not a
    // place in materialNames, so it is tested before the lookup.
    const std::uint16_t index = phantom->materialIndices[geometry->VoxelOffsetOf(copyNo)];
    return index == DicomVoxelPhantom::kOutsideSolid ? outsideName : phantom->materialNames[index];
  };
  const std::vector<GeantinoTrace> traces = run.Shoot(rays);
  for (std::size_t k = 0; k < traces.size(); ++k) {
    PrintRayPath(std::cout, k, SummariseRay(traces[k], materialOf));
  }
  // The ray lines go to std::cout, the speed to G4cout; the flush puts the ray lines out before
  // the random shots start.
  std::cout.flush();
  if (arguments.randomRays > 0) {
    // Half the widths only: xMin -100 and xMax 60 give 80. Where the box lies is told by the
    // rotation and translation passed along with it.
    const G4ThreeVector half((phantom->xMax - phantom->xMin) / 2.,
                             (phantom->yMax - phantom->yMin) / 2.,
                             (phantom->zMax - phantom->zMin) / 2.);
    const std::vector<GeantinoRay> random =
        RandomRaysThrough(half, geometry->GetRotation(), geometry->GetTranslation(),
                          static_cast<std::size_t>(arguments.randomRays));
    // The clock starts once the random rays exist, so drawing them doesn't count towards the
    // speed. A steady clock isn't moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<GeantinoTrace> shot = run.Shoot(random);
    const std::chrono::duration<G4double> elapsed = std::chrono::steady_clock::now() - start;
    PrintSpeed(shot, elapsed.count());
  }
  return ExitCode(PhantomGeantinoExit::Success);
}
}  // namespace

int main(int argc, char** argv)
{
  // A run that the guard has to end gets the same status as a phantom that can't be read.
  return RunWithMemoryGuard(kTool, ExitCode(PhantomGeantinoExit::PhantomUnusable),
                            [argc, argv] { return RunTool(argc, argv); });
}
