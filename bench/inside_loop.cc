// bench-inside-loop: the bare cost of an intersection, the yardstick of the
// intersection command. It reads the voxel grid from the head of a text
// phantom file, builds the solid from the words of a user-solid command
// through the text-geometry classes (so it is the very solid the command
// builds) and places it with the command's own placement; then it runs, in a
// plain loop, the command's corner test (bench/CornerLoop.hh): each voxel's
// eight corners, x outermost, then y, then z, stopping at the first corner
// outside. Nothing else: no voxel lookup, no material, no file.
//
//   bench-inside-loop PHANTOM.tvox POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z SOLID_TYPE PARAMS...
//
// Prints the number of Inside calls, the voxels found inside and the time of
// the loop alone (of its second run; the first warms up).
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "CornerLoop.hh"
#include "G4ios.hh"
#include "G4tgbVolume.hh"
#include "G4tgrSolid.hh"
#include "intersect/DicomIntersectSolid.hh"

namespace
{
constexpr const char* kPrefix = "bench-inside-loop: ";
constexpr int kFirstPlacementWord = 2;  // argv index of POS_X
constexpr int kFirstSolidWord = 8;      // argv index of SOLID_TYPE

struct LoopResult
{
  CornerCount count;
  double seconds = 0.;
};

// The grid of a text phantom head: material count, index and name pairs,
// three voxel counts, then minimum and maximum per axis. The half-widths are
// those the phantom's geometry is built with: half the extent over the count.
bool ReadGrid(const std::string& path, DicomVoxelGrid& grid)
{
  std::ifstream in(path);
  G4int materials = 0;
  if (!(in >> materials) || materials < 0) {
    return false;
  }
  std::string word;
  for (G4int i = 0; i < 2 * materials; ++i) {
    in >> word;
  }
  G4double bounds[6] = {};
  in >> grid.nx >> grid.ny >> grid.nz;
  for (G4double& bound : bounds) {
    in >> bound;
  }
  if (!in || grid.nx <= 0 || grid.ny <= 0 || grid.nz <= 0) {
    return false;
  }
  grid.hx = (bounds[1] - bounds[0]) / 2. / grid.nx;
  grid.hy = (bounds[3] - bounds[2]) / 2. / grid.ny;
  grid.hz = (bounds[5] - bounds[4]) / 2. / grid.nz;
  return true;
}

// SOLID_TYPE ":SOLID" SOLID_TYPE PARAMS...: the description the command
// hands to the text-geometry classes.
G4VSolid* BuildSolid(const std::vector<G4String>& solidWords)
{
  std::vector<G4String> description{solidWords[0], ":SOLID"};
  description.insert(description.end(), solidWords.begin(), solidWords.end());
  const G4tgrSolid tgrSolid(description);
  G4tgbVolume builder;
  return builder.FindOrConstructG4Solid(&tgrSolid);
}

LoopResult TimeCornerLoop(const G4VSolid& solid, const DicomVoxelGrid& grid,
                          const DicomIntersectSolid::Placement& placement)
{
  LoopResult result;
  const auto start = std::chrono::steady_clock::now();
  result.count = CountInsideCalls(solid, grid, placement);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  result.seconds = elapsed.count();
  return result;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < kFirstSolidWord + 2) {
    G4cerr << "usage: bench-inside-loop PHANTOM.tvox POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z "
              "SOLID_TYPE PARAMS..."
           << G4endl;
    return 2;
  }
  DicomVoxelGrid grid;
  if (!ReadGrid(argv[1], grid)) {
    G4cerr << kPrefix << "can't read a voxel grid from the head of " << argv[1] << G4endl;
    return 3;
  }
  const std::vector<G4String> solidWords(argv + kFirstSolidWord, argv + argc);
  const G4VSolid* solid = BuildSolid(solidWords);
  if (solid == nullptr) {
    G4cerr << kPrefix << "no solid of type " << solidWords[0] << G4endl;
    return 4;
  }
  // The command runs in a process that has worked for a while (it read the
  // phantom): the loop runs once to warm up the same way, and the second
  // run is the one timed.
  const DicomIntersectSolid::Placement placement = DicomIntersectSolid::UserSolidPlacement(
      std::vector<G4String>(argv + kFirstPlacementWord, argv + kFirstSolidWord));
  TimeCornerLoop(*solid, grid, placement);
  const LoopResult result = TimeCornerLoop(*solid, grid, placement);
  const std::uint64_t voxels = static_cast<std::uint64_t>(grid.nx) *
                               static_cast<std::uint64_t>(grid.ny) *
                               static_cast<std::uint64_t>(grid.nz);
  G4cout << kPrefix << result.count.insideCalls << " Inside calls, " << result.count.voxelsInside
         << " of " << voxels << " voxels inside, " << result.seconds << " s" << G4endl;
  return 0;
}
