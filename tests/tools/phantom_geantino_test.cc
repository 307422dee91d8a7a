// phantom-geantino against a traversal of the voxel grid computed here from
// the phantom files themselves (Amanatides and Woo's walk from face to
// face): for rays of every kind (along the axes through voxel centres,
// exactly on faces and edges, within the surface tolerance of faces,
// through voxel corners, oblique, shallow, starting inside, missing the
// phantom), the length in each material, in the order first entered, and
// the voxels crossed are the traversal's, to 1e-9 mm skipping equal
// materials and tighter without, on 0.977 mm and 1.95 mm voxels of the
// sample series converted per slice and merged, plain and JPEG-compressed.
// Several threads give the lengths of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
// Half of Geant4's surface tolerance: a point this near a face is on it.
constexpr double kOnFace = 0.5e-9;

using Vector = std::array<double, 3>;

// The voxel grid of text phantom files: material names, counts, the lower
// corner, the voxel sizes and a material index per voxel (x fastest).
struct Grid
{
  std::vector<std::string> names;
  std::array<std::size_t, 3> n{};
  Vector min{};
  Vector size{};
  std::vector<std::uint32_t> index;

  double Face(int axis, double i) const { return min[axis] + i * size[axis]; }
  double Centre(int axis, double i) const { return Face(axis, i + 0.5); }
  double Max(int axis) const { return Face(axis, static_cast<double>(n[axis])); }
};

// One text phantom file: its head, then its indices (the densities are not
// needed for the lengths).
struct TextFile
{
  std::vector<std::string> names;
  std::array<std::size_t, 3> n{};
  std::array<double, 6> extents{};
  std::vector<std::uint32_t> index;
};

TextFile ReadTextPhantom(const fs::path& path)
{
  std::ifstream in(path);
  TextFile file;
  std::size_t count = 0;
  in >> count;
  for (std::size_t m = 0; m < count; ++m) {
    std::string number;
    std::string name;
    in >> number >> name;
    file.names.push_back(name);
  }
  in >> file.n[0] >> file.n[1] >> file.n[2];
  for (double& extent : file.extents) {
    in >> extent;
  }
  file.index.resize(file.n[0] * file.n[1] * file.n[2]);
  for (std::uint32_t& value : file.index) {
    in >> value;
  }
  EXPECT_TRUE(in) << path;
  return file;
}

// The grid of ALL.tvox, or of the per-slice files that Data.dat lists,
// stacked in ascending Z.
Grid ReadGrid(const fs::path& folder, bool merged)
{
  std::vector<TextFile> files;
  if (merged) {
    files.push_back(ReadTextPhantom(folder / "ALL.tvox"));
  }
  else {
    std::ifstream driver(folder / "Data.dat");
    int compression = 0;
    std::size_t slices = 0;
    driver >> compression >> slices;
    for (std::size_t s = 0; s < slices; ++s) {
      std::string name;
      driver >> name;
      files.push_back(ReadTextPhantom(folder / (name + ".tvox")));
    }
    std::sort(files.begin(), files.end(),
              [](const TextFile& a, const TextFile& b) { return a.extents[4] < b.extents[4]; });
  }
  Grid grid;
  grid.names = files.front().names;
  grid.n = files.front().n;
  grid.n[2] = 0;
  for (const TextFile& file : files) {
    grid.n[2] += file.n[2];
    grid.index.insert(grid.index.end(), file.index.begin(), file.index.end());
  }
  const std::array<double, 6>& low = files.front().extents;
  const double zMax = files.back().extents[5];
  grid.min = {low[0], low[2], low[4]};
  grid.size = {(low[1] - low[0]) / static_cast<double>(grid.n[0]),
               (low[3] - low[2]) / static_cast<double>(grid.n[1]),
               (zMax - low[4]) / static_cast<double>(grid.n[2])};
  return grid;
}

struct Ray
{
  Vector start;
  Vector direction;
};

// What a ray crossed: per material (first entered first), total, voxels.
struct RayPath
{
  std::vector<std::pair<std::string, double>> materials;
  double total = 0.;
  std::size_t voxels = 0;
};

void Add(RayPath& path, const std::string& name, double length)
{
  auto entry = std::find_if(path.materials.begin(), path.materials.end(),
                            [&](const auto& m) { return m.first == name; });
  if (entry == path.materials.end()) {
    path.materials.emplace_back(name, length);
  }
  else {
    entry->second += length;
  }
  path.total += length;
  ++path.voxels;
}

// The voxel index along one axis of a point where the ray enters the grid
// (or starts): on a face, the voxel the direction leads into, the one above
// for a direction along the face.
long StartIndex(const Grid& grid, int axis, double position, double direction)
{
  const double u = (position - grid.min[axis]) / grid.size[axis];
  const double face = std::round(u);
  double index = std::floor(u);
  if (std::abs(u - face) * grid.size[axis] <= kOnFace) {
    index = direction < 0. ? face - 1. : face;
  }
  return std::clamp(static_cast<long>(index), 0L, static_cast<long>(grid.n[axis]) - 1);
}

RayPath Traverse(const Grid& grid, const Ray& ray)
{
  const double norm =
      std::sqrt(ray.direction[0] * ray.direction[0] + ray.direction[1] * ray.direction[1] +
                ray.direction[2] * ray.direction[2]);
  Vector d;
  for (int a = 0; a < 3; ++a) {
    d[a] = ray.direction[a] / norm;
  }
  // Where the ray is inside the grid's box (slabs).
  double enter = 0.;
  double leave = 1e300;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.) {
      if (ray.start[a] < grid.min[a] || ray.start[a] > grid.Max(a)) {
        return {};
      }
      continue;
    }
    const double t1 = (grid.min[a] - ray.start[a]) / d[a];
    const double t2 = (grid.Max(a) - ray.start[a]) / d[a];
    enter = std::max(enter, std::min(t1, t2));
    leave = std::min(leave, std::max(t1, t2));
  }
  RayPath path;
  if (!(leave > enter)) {
    return path;
  }
  std::array<long, 3> voxel;
  Vector next;
  Vector step;
  for (int a = 0; a < 3; ++a) {
    voxel[a] = StartIndex(grid, a, ray.start[a] + enter * d[a], d[a]);
    if (d[a] == 0.) {
      next[a] = 1e300;
      step[a] = 0.;
      continue;
    }
    const double face = grid.Face(a, static_cast<double>(voxel[a] + (d[a] > 0. ? 1 : 0)));
    next[a] = (face - ray.start[a]) / d[a];
    step[a] = grid.size[a] / std::abs(d[a]);
  }
  double t = enter;
  while (t < leave) {
    const double exit = std::min({next[0], next[1], next[2], leave});
    const std::size_t offset =
        (static_cast<std::size_t>(voxel[2]) * grid.n[1] + static_cast<std::size_t>(voxel[1])) *
            grid.n[0] +
        static_cast<std::size_t>(voxel[0]);
    if (exit > t) {
      Add(path, grid.names[grid.index[offset]], exit - t);
    }
    t = exit;
    // Faces crossed together (an edge or a corner) are crossed at once.
    for (int a = 0; a < 3; ++a) {
      if (next[a] - exit <= kOnFace) {
        voxel[a] += d[a] > 0. ? 1 : -1;
        next[a] += step[a];
      }
    }
    if (voxel[0] < 0 || voxel[1] < 0 || voxel[2] < 0 || voxel[0] >= static_cast<long>(grid.n[0]) ||
        voxel[1] >= static_cast<long>(grid.n[1]) || voxel[2] >= static_cast<long>(grid.n[2])) {
      break;
    }
  }
  return path;
}

// Rays of every kind through a grid, in its frame.
std::vector<Ray> RaysThrough(const Grid& g)
{
  const double nx = static_cast<double>(g.n[0]);
  const double ny = static_cast<double>(g.n[1]);
  const double nz = static_cast<double>(g.n[2]);
  const double outX = g.min[0] - 20.;
  const double outY = g.min[1] - 20.;
  const double outZ = g.min[2] - 20.;
  const double farX = g.Max(0) + 20.;
  const double farZ = g.Max(2) + 20.;
  const Vector centre = {g.Centre(0, std::floor(nx / 3)), g.Centre(1, std::floor(ny / 2)),
                         g.Centre(2, std::floor(nz / 2))};
  const double faceY = g.Face(1, std::floor(ny / 2));
  const double faceZ = g.Face(2, std::floor(nz / 2));
  return {
      // Along the axes through voxel centres, both ways.
      {{outX, centre[1], centre[2]}, {1, 0, 0}},
      {{farX, centre[1], centre[2]}, {-1, 0, 0}},
      {{centre[0], outY, centre[2]}, {0, 2, 0}},
      {{centre[0], g.Max(1) + 20., centre[2]}, {0, -1, 0}},
      {{centre[0], centre[1], outZ}, {0, 0, 1}},
      {{centre[0], centre[1], farZ}, {0, 0, -3}},
      // Exactly on a face, and on an edge.
      {{outX, faceY, centre[2]}, {1, 0, 0}},
      {{farX, faceY, faceZ}, {-1, 0, 0}},
      {{g.Face(0, 3), centre[1], farZ}, {0, 0, -1}},
      // Within the tolerance of a face, either side, and just beyond it.
      {{outX, faceY + 0.4e-9, centre[2]}, {1, 0, 0}},
      {{farX, faceY - 0.4e-9, centre[2]}, {-1, 0, 0}},
      {{outX, faceY - 0.4e-9, faceZ + 0.3e-9}, {1, 0, 0}},
      {{outX, faceY + 2e-9, centre[2]}, {1, 0, 0}},
      // Through voxel corners, both ways.
      {{g.min[0] - 10. * g.size[0], g.min[1] - 10. * g.size[1], g.min[2] - 10. * g.size[2]},
       {g.size[0], g.size[1], g.size[2]}},
      {{g.Max(0) + 4. * g.size[0], g.Max(1) + 4. * g.size[1], g.Face(2, nz - 2) + 4. * g.size[2]},
       {-g.size[0], -g.size[1], -g.size[2]}},
      // Oblique.
      {{centre[0] - 30., centre[1] + 70., centre[2] - 20.}, {0.3, -0.7, 0.2}},
      {{farX, outY + 3., farZ - 1.}, {-1, 0.37, -0.61}},
      // Shallow: almost along X, almost along Y.
      {{outX, g.Centre(1, 2) + 0.3, centre[2] - 0.7}, {1, 1e-3, 2e-4}},
      {{centre[0] + 0.1, g.Max(1) + 20., centre[2]}, {1e-4, -1, 0}},
      // Starting inside the phantom.
      {{centre[0] + 0.1, centre[1] - 0.2, centre[2] + 0.3}, {-0.2, 0.5, -0.9}},
      // Missing the phantom.
      {{outX, g.Max(1) + 5., centre[2]}, {1, 0, 0}},
      {{outX, outY, outZ}, {-1, -1, -1}},
  };
}

std::string RayFileText(const std::vector<Ray>& rays)
{
  std::ostringstream text;
  text.precision(17);
  for (const Ray& ray : rays) {
    text << ray.start[0] << " " << ray.start[1] << " " << ray.start[2] << " " << ray.direction[0]
         << " " << ray.direction[1] << " " << ray.direction[2] << "\n";
  }
  return text.str();
}

// The tool's lines, by ray.
std::map<std::size_t, RayPath> ParseOutput(const std::string& out)
{
  std::map<std::size_t, RayPath> paths;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    std::size_t ray = 0;
    std::string name;
    if (!(words >> word) || word != "ray" || !(words >> ray >> name)) {
      continue;
    }
    RayPath& path = paths[ray];
    double length = 0.;
    words >> length;
    if (name == "total") {
      path.total = length;
      words >> word >> path.voxels;
    }
    else {
      path.materials.emplace_back(name, length);
    }
  }
  return paths;
}

class PhantomGeantinoTest : public ::testing::Test
{
 protected:
  // The sample series (64 x 64 pixels of 0.9765625 mm, 5 slices of 2.5 mm:
  // extents the text head writes exactly) converted in `folder`.
  fs::path Convert(const std::string& folder, int compression, bool merged, bool jpeg) const
  {
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    EXPECT_EQ(
        Run(kBinDir + "/dicom-sample --slices 5 --rows 64 --columns 64 " + dir.string()).status, 0);
    Run("sed -i '1s/.*/" + std::to_string(compression) + "/' " + (dir / "Data.dat").string());
    if (jpeg) {
      Run("for f in " + dir.string() + "/*.dcm; do gdcmconv --jpeg \"$f\" \"$f\"; done");
    }
    const ProgramRun converted = Run("cd " + dir.string() + " && " + kBinDir + "/dicom-convert " +
                                     (merged ? "--merge " : "") + ".");
    EXPECT_EQ(converted.status, 0) << converted.err;
    return dir;
  }

  ProgramRun Run(const std::string& commandLine) const { return RunCommandLine(root, commandLine); }

  ProgramRun Geantino(const std::string& arguments) const
  {
    return Run(kBinDir + "/phantom-geantino " + arguments);
  }

  // Shoots the rays through a phantom and compares every ray with the
  // traversal.
  void ExpectTraversal(const std::string& phantom, const Grid& grid, const std::string& options,
                       double tolerance) const
  {
    const std::vector<Ray> rays = RaysThrough(grid);
    WriteText(root / "rays.txt", RayFileText(rays));
    const ProgramRun run = Geantino(phantom + " --rays rays.txt " + options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::size_t, RayPath> shot = ParseOutput(run.out);
    ASSERT_EQ(shot.size(), rays.size()) << run.out;
    for (std::size_t k = 0; k < rays.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "ray " << k);
      const RayPath expected = Traverse(grid, rays[k]);
      const RayPath& got = shot.at(k);
      EXPECT_NEAR(got.total, expected.total, tolerance);
      EXPECT_EQ(got.voxels, expected.voxels);
      ASSERT_EQ(got.materials.size(), expected.materials.size());
      for (std::size_t m = 0; m < expected.materials.size(); ++m) {
        EXPECT_EQ(got.materials[m].first, expected.materials[m].first);
        EXPECT_NEAR(got.materials[m].second, expected.materials[m].second, tolerance);
      }
    }
  }

  const TempDir tempDir{"phantom_geantino_test_" + CurrentTestFolderName() + "_"};
  const fs::path& root = tempDir.Path();
};

struct SeriesCase
{
  const char* name;
  int compression;  // 1: 0.977 mm voxels, 2: 1.95 mm
  bool merged;
  bool jpeg;
};

const SeriesCase kSeries[] = {
    {"merged 0.977 mm", 1, true, false},     {"per slice 0.977 mm", 1, false, false},
    {"merged 1.95 mm", 2, true, false},      {"per slice 1.95 mm", 2, false, false},
    {"merged 0.977 mm JPEG", 1, true, true},
};

TEST_F(PhantomGeantinoTest, LengthsPerMaterialAndVoxelsEqualTheTraversal)
{
  for (const SeriesCase& series : kSeries) {
    SCOPED_TRACE(series.name);
    const fs::path dir = Convert(
        std::to_string(series.compression) + (series.merged ? "m" : "s") + (series.jpeg ? "j" : ""),
        series.compression, series.merged, series.jpeg);
    const Grid grid = ReadGrid(dir, series.merged);
    const std::string phantom = series.merged ? (dir / "ALL.tvox").string() : dir.string();
    {
      SCOPED_TRACE("skipping equal materials");
      // The navigator steps one surface tolerance past the last face of
      // each run of equal materials.
      ExpectTraversal(phantom, grid, "", 1e-9 + 1e-12);
    }
    {
      SCOPED_TRACE("a step at every face");
      ExpectTraversal(phantom, grid, "--no-skip-equal --nominal-densities", 1e-11);
    }
  }
}

TEST_F(PhantomGeantinoTest, SeveralThreadsGiveTheLengthsOfOne)
{
  const fs::path dir = Convert("mt", 1, true, false);
  WriteText(root / "rays.txt", RayFileText(RaysThrough(ReadGrid(dir, true))));
  const std::string phantom = (dir / "ALL.tvox").string();
  const ProgramRun one = Geantino(phantom + " --rays rays.txt");
  const ProgramRun four = Geantino(phantom + " --rays rays.txt --threads 4");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  const auto lines = [](const std::string& out) {
    std::vector<std::string> rays;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("ray ", 0) == 0) {
        rays.push_back(line);
      }
    }
    return rays;
  };
  EXPECT_FALSE(lines(one.out).empty());
  EXPECT_EQ(lines(four.out), lines(one.out));
}

TEST_F(PhantomGeantinoTest, RandomGeantinosReportTheirSpeedAndTheMissingDataOnce)
{
  const fs::path dir = Convert("random", 2, true, false);
  const ProgramRun run = Run("env -u G4ENSDFSTATEDATA " + kBinDir + "/phantom-geantino " +
                             (dir / "ALL.tvox").string() + " --random 200");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("geantinos/s"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("steps per geantino"), std::string::npos);
  const std::string note = "an empty ENSDFSTATE.dat";
  const std::size_t first = run.out.find(note);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(run.out.find(note, first + 1), std::string::npos);
}

struct FrameCase
{
  const char* name;
  Vector row, column;
};

// Patient positions whose directions the sidecar gives (the slices ascend
// along row x column, as the converter stacks them).
const FrameCase kFrames[] = {
    {"feet-first supine", {-1, 0, 0}, {0, 1, 0}},
    {"head-first prone", {-1, 0, 0}, {0, -1, 0}},
    {"right decubitus", {0, 1, 0}, {0, 0, -1}},
};

Vector Cross(const Vector& a, const Vector& b)
{
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A phantom-frame ray in the patient frame the sidecar describes: voxel
// (0, 0, 0)'s centre at `first`, the voxel axes along row, column and
// row x column.
Ray ToPatient(const Grid& grid, const FrameCase& frame, const Vector& first, const Ray& ray)
{
  const Vector normal = Cross(frame.row, frame.column);
  Ray patient;
  for (int a = 0; a < 3; ++a) {
    patient.start[a] = first[a];
    patient.direction[a] = 0.;
  }
  for (int axis = 0; axis < 3; ++axis) {
    const Vector& along = axis == 0 ? frame.row : axis == 1 ? frame.column : normal;
    const double offset = ray.start[axis] - grid.Centre(axis, 0.);
    for (int a = 0; a < 3; ++a) {
      patient.start[a] += offset * along[a];
      patient.direction[a] += ray.direction[axis] * along[a];
    }
  }
  return patient;
}

TEST_F(PhantomGeantinoTest, PatientFrameRaysCrossTheVoxelsTheSidecarPlacesThere)
{
  const fs::path dir = Convert("patient", 1, true, false);
  const Grid grid = ReadGrid(dir, true);
  const std::vector<Ray> rays = RaysThrough(grid);
  const Vector first = {120.5, -80.25, 310.};
  for (const FrameCase& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    nlohmann::json sidecar = nlohmann::json::parse(ReadText(dir / "ALL.json"));
    sidecar["rowDirection"] = frame.row;
    sidecar["columnDirection"] = frame.column;
    sidecar["firstVoxelCentre"] = first;
    WriteText(dir / "ALL.json", sidecar.dump(2));
    std::vector<Ray> patientRays;
    for (const Ray& ray : rays) {
      patientRays.push_back(ToPatient(grid, frame, first, ray));
    }
    WriteText(root / "rays.txt", RayFileText(patientRays));
    const ProgramRun run = Geantino((dir / "ALL.tvox").string() +
                                    " --frame patient --rays rays.txt --nominal-densities");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::size_t, RayPath> shot = ParseOutput(run.out);
    ASSERT_EQ(shot.size(), rays.size());
    for (std::size_t k = 0; k < rays.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "ray " << k);
      const RayPath expected = Traverse(grid, rays[k]);
      EXPECT_EQ(shot.at(k).voxels, expected.voxels);
      EXPECT_NEAR(shot.at(k).total, expected.total, 1e-9 + 1e-12);
      ASSERT_EQ(shot.at(k).materials.size(), expected.materials.size());
      for (std::size_t m = 0; m < expected.materials.size(); ++m) {
        EXPECT_EQ(shot.at(k).materials[m].first, expected.materials[m].first);
      }
    }
  }
}

struct UsageCase
{
  std::string arguments;
  int status;
  const char* says;
};

TEST_F(PhantomGeantinoTest, BadCommandLinesAndInputsEndWithTheirStatus)
{
  const fs::path dir = Convert("bad", 2, true, false);
  const std::string phantom = (dir / "ALL.tvox").string();
  WriteText(root / "broken.txt", "0 0 0 1 0 0\n1 2 three 0 0 1\n");
  WriteText(root / "still.txt", "0 0 0 0 0 0\n");
  const UsageCase cases[] = {
      {"", 2, "no phantom"},
      {"ALL.tvox", 2, "--rays FILE or --random N"},
      {"ALL.tvox --frame sideways --random 1", 2, "--frame"},
      {"ALL.tvox --threads 0 --random 1", 2, "--threads"},
      {"missing.tvox --random 1", 3, "missing.tvox"},
      {phantom + " --rays broken.txt", 5, "broken.txt line 2"},
      {phantom + " --rays still.txt", 5, "direction of the ray is 0"},
      {phantom + " --rays nowhere.txt", 5, "nowhere.txt"},
  };
  for (const UsageCase& usage : cases) {
    SCOPED_TRACE(usage.arguments);
    const ProgramRun run = Geantino(usage.arguments);
    EXPECT_EQ(run.status, usage.status);
    EXPECT_NE((run.out + run.err).find(usage.says), std::string::npos) << run.out << run.err;
  }
}
}  // namespace
