// phantom-dose: the beam's energy accounted for (deposited in the phantom
// plus escaped, against the beam's, to 0.1 %), the scorer's dose holding
// that deposit voxel by voxel, a multi-threaded run's total within the
// statistics of a sequential one, the maximum dose placed at its voxel's
// centre in the patient frame as pydicom reads the RT Dose, the scorer's
// uncertainty against the spread of batches, and refused command lines. Few events: the runs take a
// second or less.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBinDir = DICOM_BIN_DIR;
const char* const kPython = "/usr/bin/python3";
// A cube of water, 10 voxels of 4 mm a side, centred on the origin.
constexpr int kWaterVoxels = 10;
constexpr double kWaterVoxelSize = 4.;

struct Balance
{
  double deposited = NAN;
  double escaped = NAN;
  double total = NAN;
  double beam = NAN;
};

// The value of the line "NAME VALUE MeV ...".
double ValueAfter(const std::string& out, const std::string& name)
{
  for (const std::string& line : Lines(out)) {
    if (line.rfind(name + " ", 0) == 0) {
      return std::stod(line.substr(name.size() + 1));
    }
  }
  ADD_FAILURE() << "no line \"" << name << "\" in\n" << out;
  return NAN;
}

Balance BalanceOf(const std::string& out)
{
  Balance balance;
  balance.deposited = ValueAfter(out, "energy deposited");
  balance.escaped = ValueAfter(out, "energy escaped");
  balance.total = ValueAfter(out, "energy total");
  const std::size_t of = out.find(" MeV of ");
  if (of != std::string::npos) {
    balance.beam = std::stod(out.substr(of + 8));
  }
  return balance;
}

// The voxels of a MetaImage of 32-bit floats.
std::vector<float> MetaImageFloats(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line) && line.rfind("ElementDataFile", 0) != 0) {
  }
  std::vector<float> values;
  float value = 0.f;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) {
    values.push_back(value);
  }
  return values;
}

// The energy (MeV) a dose (Gy) per voxel of the water cube stands for.
double WaterEnergy(const std::vector<float>& dose, std::size_t from = 0)
{
  const double massKg = std::pow(kWaterVoxelSize, 3) * 1e-6;  // 1 g/cm3
  double energy = 0.;
  for (std::size_t voxel = from; voxel < dose.size(); ++voxel) {
    energy += dose[voxel] * massKg / 1.602176634e-13;
  }
  return energy;
}

class PhantomDoseTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    std::ostringstream text;
    const int n = kWaterVoxels;
    const double half = n * kWaterVoxelSize / 2.;
    text << "1\n0 G4_WATER\n" << n << " " << n << " " << n << " \n";
    for (int axis = 0; axis < 3; ++axis) {
      text << -half << " " << half << "\n";
    }
    for (int voxel = 0; voxel < n * n * n; ++voxel) {
      text << "0 ";
    }
    text << "\n";
    for (int voxel = 0; voxel < n * n * n; ++voxel) {
      text << "1 ";
    }
    WriteText(dir.Path() / "ALL.tvox", text.str());
  }

  // The sample series, 64 x 64 pixels and 5 slices, converted merged into
  // series/ALL.tvox; its sidecar.
  nlohmann::json ConvertSample() const
  {
    const fs::path series = dir.Path() / "series";
    fs::create_directories(series);
    EXPECT_EQ(RunCommandLine(series, kBinDir + "/dicom-sample --slices 5 --rows 64 --columns 64 .")
                  .status,
              0);
    const ProgramRun converted = RunCommandLine(series, kBinDir + "/dicom-convert --merge .");
    EXPECT_EQ(converted.status, 0) << converted.err;
    return nlohmann::json::parse(ReadText(series / "ALL.json"));
  }

  // An RT Dose of the test's folder as pydicom reads it.
  nlohmann::json ReadBack(const std::string& file) const
  {
    const ProgramRun read =
        RunCommandLine(dir.Path(), std::string(kPython) + " " + DICOM_SOURCE_DIR +
                                       "/tests/scripts/rtdose_readback.py " + file);
    EXPECT_EQ(read.status, 0) << read.err;
    return nlohmann::json::parse(read.out);
  }

  static bool HavePydicom()
  {
    return RunCommandLine(fs::temp_directory_path(), std::string(kPython) + " -c 'import pydicom'")
               .status == 0;
  }

  ProgramRun Dose(const std::string& arguments) const
  {
    return RunCommandLine(dir.Path(), kBinDir + "/phantom-dose " + arguments);
  }

  // 1 MeV electrons along Z into the middle of the water's face.
  ProgramRun WaterRun(const std::string& more) const
  {
    return Dose("ALL.tvox --particle e- --energy 1 --beam '0.3 0.7 -30 0 0 1' --events 2000 " +
                more);
  }

  TempDir dir{"phantom-dose"};
};

TEST_F(PhantomDoseTest, ElectronsInWaterAccountForTheBeamsEnergy)
{
  const ProgramRun run = WaterRun("-o dose.dcm --mha dose.mha");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Balance balance = BalanceOf(run.out);
  EXPECT_DOUBLE_EQ(balance.beam, 2000.);
  EXPECT_NEAR(balance.deposited, balance.beam - balance.escaped, 1e-3 * balance.beam) << run.out;
  EXPECT_NEAR(balance.total, balance.beam, 1e-3 * balance.beam);
  // Backscatter and bremsstrahlung leave; most stays in 20 mm of water.
  EXPECT_GT(balance.escaped, 0.);
  EXPECT_GT(balance.deposited, 0.95 * balance.beam);
  EXPECT_TRUE(fs::exists(dir.Path() / "dose.dcm"));
  EXPECT_TRUE(fs::exists(dir.Path() / "dose-uncertainty.dcm"));

  // The dose times each voxel's mass is the energy deposited.
  const std::vector<float> dose = MetaImageFloats(dir.Path() / "dose.mha");
  ASSERT_EQ(dose.size(), static_cast<std::size_t>(kWaterVoxels * kWaterVoxels * kWaterVoxels));
  EXPECT_NEAR(WaterEnergy(dose), balance.deposited, 1e-5 * balance.deposited);
  // Electrons of 1 MeV reach about 4.4 mm: nothing beyond the second layer.
  EXPECT_LT(WaterEnergy(dose, 2 * kWaterVoxels * kWaterVoxels), 0.01 * balance.deposited);
}

TEST_F(PhantomDoseTest, ThreadsGiveTheSequentialTotalWithinItsStatistics)
{
  const ProgramRun one = WaterRun("-o one.dcm");
  const ProgramRun four = WaterRun("--threads 4 --seed 7 -o four.dcm --mha four.mha");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  const Balance a = BalanceOf(one.out);
  const Balance b = BalanceOf(four.out);
  EXPECT_NEAR(b.total, b.beam, 1e-3 * b.beam);
  // Every worker's tally is in the dose.
  EXPECT_NEAR(WaterEnergy(MetaImageFloats(dir.Path() / "four.mha")), b.deposited,
              1e-5 * b.deposited);
  // A history deposits the beam's 1 MeV less what it loses, a loss between
  // 0 and 1 MeV of mean m: its variance is at most m (1 - m) (Bhatia and
  // Davis), that of the total of N histories N times that.
  const double n = 2000.;
  auto variance = [n](const Balance& balance) {
    const double m = balance.escaped / n;
    return n * m * (1. - m);
  };
  const double sigma = std::sqrt(variance(a) + variance(b));
  EXPECT_NEAR(a.deposited, b.deposited, 4. * sigma + 1e-9)
      << "sequential " << a.deposited << ", four threads " << b.deposited;
}

// The sample converted (with its sidecar), a beam of electrons along the
// patient's posterior direction into its middle: the maximum dose line names
// the voxel pydicom finds largest in the RT Dose, at the centre pydicom
// computes for it, and the RT Dose lies on the CT's study and frame.
TEST_F(PhantomDoseTest, MaximumDoseAtItsVoxelInThePatientFrame)
{
  if (!HavePydicom()) {
    GTEST_SKIP() << "python3-pydicom missing: scripts/setup.sh installs it";
  }
  const nlohmann::json sidecar = ConvertSample();
  const ProgramRun run = Dose(
      "series/ALL.tvox --frame patient --particle e- --energy 6 --events 300 --field-size 20 "
      "--beam '0 -300 " +
      std::to_string(sidecar["firstVoxelCentre"][2].get<double>() + 5.) + " 0 1 0' -o dose.dcm");
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const nlohmann::json dose = ReadBack("dose.dcm");
  EXPECT_EQ(dose["study"], sidecar["studyInstanceUID"]);
  EXPECT_EQ(dose["frame"], sidecar["frameOfReferenceUID"]);
  std::size_t largest = 0;
  for (std::size_t voxel = 0; voxel < dose["dose"].size(); ++voxel) {
    if (dose["dose"][voxel].get<double>() > dose["dose"][largest].get<double>()) {
      largest = voxel;
    }
  }
  ASSERT_GT(dose["dose"][largest].get<double>(), 0.);
  const std::size_t at = run.out.find("maximum dose ");
  ASSERT_NE(at, std::string::npos) << run.out;
  std::istringstream line(run.out.substr(at));
  std::string word;
  std::vector<std::string> words;
  while (line >> word && word != "(patient") {
    words.push_back(word);
  }
  // "maximum dose D Gy +- U Gy in voxel X Y Z at PX PY PZ mm"
  ASSERT_GE(words.size(), 16u) << run.out;
  const std::size_t columns = 64;
  const std::size_t rows = 64;
  EXPECT_EQ(std::stoul(words[9]), largest % columns);
  EXPECT_EQ(std::stoul(words[10]), largest / columns % rows);
  EXPECT_EQ(std::stoul(words[11]), largest / (columns * rows));
  for (std::size_t axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(std::stod(words[13 + axis]), dose["centres"][largest][axis].get<double>(), 1e-3)
        << "axis " << axis;
  }
}

// The scorer's history-by-history uncertainty against the batch method:
// eight batches of the sample's electron field, summed by phantom-dose-sum
// once with their own uncertainties (in quadrature) and once without (from
// the spread of the eight doses). Over the voxels of more than a fifth of
// the largest dose both give the same variance, to the statistics of eight
// batches spread over some hundreds of voxels.
TEST_F(PhantomDoseTest, UncertaintyAgreesWithTheSpreadOfBatches)
{
  if (!HavePydicom()) {
    GTEST_SKIP() << "python3-pydicom missing: scripts/setup.sh installs it";
  }
  const nlohmann::json sidecar = ConvertSample();
  const std::string beam = "--beam '30 -300 " +
                           std::to_string(sidecar["firstVoxelCentre"][2].get<double>() + 5.) +
                           " 0 1 0' --field-size 20 --particle e- --energy 6 --events 400";
  std::string batches;
  for (int seed = 1; seed <= 8; ++seed) {
    const std::string name = "batch-" + std::to_string(seed) + ".dcm";
    const ProgramRun run = Dose("series/ALL.tvox --frame patient " + beam + " --seed " +
                                std::to_string(seed) + " -o " + name);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    batches += " " + name;
  }
  const std::string sum = kBinDir + "/phantom-dose-sum" + batches;
  ASSERT_EQ(RunCommandLine(dir.Path(), sum + " -o quadrature.dcm").status, 0);
  ASSERT_EQ(
      RunCommandLine(dir.Path(), "rm batch-*-uncertainty.dcm && " + sum + " -o spread.dcm").status,
      0);
  const nlohmann::json dose = ReadBack("quadrature.dcm");
  const nlohmann::json quadrature = ReadBack("quadrature-uncertainty.dcm");
  const nlohmann::json spread = ReadBack("spread-uncertainty.dcm");
  double largest = 0.;
  for (const auto& voxel : dose["dose"]) {
    largest = std::max(largest, voxel.get<double>());
  }
  ASSERT_GT(largest, 0.);
  double historyVariance = 0.;
  double batchVariance = 0.;
  std::size_t voxels = 0;
  for (std::size_t voxel = 0; voxel < dose["dose"].size(); ++voxel) {
    if (dose["dose"][voxel].get<double>() > 0.2 * largest) {
      historyVariance += std::pow(quadrature["dose"][voxel].get<double>(), 2);
      batchVariance += std::pow(spread["dose"][voxel].get<double>(), 2);
      ++voxels;
    }
  }
  ASSERT_GT(voxels, 100u);
  EXPECT_NEAR(batchVariance / historyVariance, 1., 0.15) << voxels << " voxels";
}

struct RefusedLine
{
  const char* name;
  const char* arguments;
  const char* message;
};

class PhantomDoseRefusal : public PhantomDoseTest, public ::testing::WithParamInterface<RefusedLine>
{
};

TEST_P(PhantomDoseRefusal, UsageErrorNamesTheOption)
{
  const ProgramRun run = Dose(GetParam().arguments);
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "d.dcm"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, PhantomDoseRefusal,
    ::testing::Values(
        RefusedLine{"Neutron",
                    "ALL.tvox --particle neutron --energy 1 --beam '0 0 0 0 0 1' "
                    "--events 5 -o d.dcm",
                    "--particle"},
        RefusedLine{"ZeroEnergy",
                    "ALL.tvox --particle e- --energy 0 --beam '0 0 0 0 0 1' --events 5 -o d.dcm",
                    "--energy"},
        RefusedLine{"FiveBeamNumbers",
                    "ALL.tvox --particle e- --energy 1 --beam '0 0 0 0 1' --events 5 -o d.dcm",
                    "--beam"},
        RefusedLine{"NoDirection",
                    "ALL.tvox --particle e- --energy 1 --beam '0 0 0 0 0 0' --events 5 -o d.dcm",
                    "--beam"},
        RefusedLine{"NoEvents",
                    "ALL.tvox --particle e- --energy 1 --beam '0 0 0 0 0 1' --events 0 -o d.dcm",
                    "--events"},
        RefusedLine{"NoOutput", "ALL.tvox --particle e- --energy 1 --beam '0 0 0 0 0 1' --events 5",
                    "-o DOSE.dcm"},
        RefusedLine{"NoParticle", "ALL.tvox --energy 1 --beam '0 0 0 0 0 1' --events 5 -o d.dcm",
                    "--particle, --energy"}),
    [](const ::testing::TestParamInfo<RefusedLine>& info) { return std::string(info.param.name); });
}  // namespace
