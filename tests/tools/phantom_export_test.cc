// phantom-export as a user runs it: its command-line refusals and failure
// statuses, a structure's mask read back by nibabel, a phantom without a
// sidecar, and the inversion of the calibration behind --quantity ct. The
// geometry and values of every quantity against independent readers are
// checked by tests/scripts/export_readback_test.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DicomRTDose.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"
#include "ProgramRun.hh"
#include "TempDir.hh"
#include "TextFiles.hh"
#include "calibration/DicomDensityCalibration.hh"
#include "driver/DicomCalibrationFile.hh"

namespace fs = std::filesystem;

namespace
{
const std::string kBin = DICOM_BIN_DIR;
const char* const kPython = "/usr/bin/python3";

// A converted sample series: 6 slices of 64 x 64, merged.
class PhantomExportTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    const ProgramRun sample =
        RunCommandLine(dir.Path(), kBin + "/dicom-sample --slices 6 --rows 64 --columns 64 s");
    ASSERT_EQ(sample.status, 0) << sample.err;
    const ProgramRun convert = RunCommandLine(dir.Path(), kBin + "/dicom-convert --merge s");
    ASSERT_EQ(convert.status, 0) << convert.err;
  }

  ProgramRun Export(const std::string& arguments) const
  {
    return RunCommandLine(dir.Path(), kBin + "/phantom-export " + arguments);
  }

  TempDir dir{"phantom-export"};
};

struct UsageCase
{
  const char* name;
  const char* arguments;
  const char* says;
};

class ExportUsage : public PhantomExportTest, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(ExportUsage, RefusedBeforeAnyWork)
{
  const ProgramRun run = Export(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "out.nii"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ExportUsage,
    ::testing::Values(
        UsageCase{"NoQuantity", "s/ALL.tvox -o out.nii", "no --quantity"},
        UsageCase{"UnknownQuantity", "s/ALL.tvox --quantity dose -o out.nii", "got 'dose'"},
        UsageCase{"EmptyStructureName", "s/ALL.tvox --quantity structure: -o out.nii",
                  "structure:NAME"},
        UsageCase{"UnknownFormat", "s/ALL.tvox --quantity density --format nrrd -o out.nii",
                  "--format needs"},
        UsageCase{"EndingOfAnotherFormat", "s/ALL.tvox --quantity density --format mha -o out.nii",
                  "another format"},
        UsageCase{"NoFormatAtAll", "s/ALL.tvox --quantity density -o out.img", "give --format"},
        UsageCase{"StructureWithoutSet", "s/ALL.tvox --quantity structure:Box -o out.nii",
                  "--structures"},
        UsageCase{"OutputIsTheSidecar", "s/ALL.tvox --quantity density --format nii -o s/ALL.json",
                  "would replace"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

struct FailureCase
{
  const char* name;
  const char* arguments;
  int status;
  const char* says;
};

class ExportFailure : public PhantomExportTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ExportFailure, EndsWithItsStatusAndSaysWhy)
{
  fs::remove(dir.Path() / "s" / "CT2Density.dat");
  RtStructureSet set;
  set.rois.push_back(RtRoi{});
  set.rois.back().name = "Box";
  set.frameOfReferenceUID = "1.2.3.4.5";
  WriteRtStructureSet((dir.Path() / "other-frame.dcm").string(), set,
                      DicomEncoding::ExplicitLittle);
  const ProgramRun run = Export(GetParam().arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(GetParam().says), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ExportFailure,
    ::testing::Values(
        FailureCase{"NoPhantom", "s/NONE.tvox --quantity density -o out.nii", 3, "NONE.tvox"},
        FailureCase{"CtWithoutCalibration", "s/ALL.tvox --quantity ct -o out.nii", 4,
                    "CT2Density.dat"},
        FailureCase{"StructureOfAnotherFrame",
                    "s/ALL.tvox --quantity structure:Box --structures other-frame.dcm -o out.nii",
                    5, "1.2.3.4.5"},
        FailureCase{"NoSuchStructureSet",
                    "s/ALL.tvox --quantity structure:Box --structures none.dcm -o out.nii", 5,
                    "none.dcm"},
        FailureCase{"FolderMissing", "s/ALL.tvox --quantity density -o no/such/out.nii", 6,
                    "no/such/out.nii"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// What nibabel sees of a mask: its count of ones and the index ranges they span.
std::string MaskSummary(const fs::path& file)
{
  const ProgramRun run = RunCommandLine(
      file.parent_path(),
      std::string(kPython) +
          " -c 'import sys, nibabel, numpy; v = numpy.asarray(nibabel.load(sys.argv[1]).dataobj); "
          "i = numpy.argwhere(v == 1); print(int((v == 1).sum()), int((v > 1).sum()), "
          "*i.min(0), *i.max(0))' " +
          file.string());
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A box drawn on layers 1 and 2 whose corners sit on voxel centres x 10 and
// 20, y 5 and 15: 10 x 10 voxels on each layer, found at their places.
TEST_F(PhantomExportTest, StructureMaskLiesOnItsVoxels)
{
  if (!fs::exists(kPython)) {
    GTEST_SKIP() << "python3-nibabel missing: scripts/setup.sh installs it";
  }
  const double spacing = 0.9765625;  // the sample's pixel spacing
  RtStructureSet set;
  RtRoi box;
  box.name = "Box";
  for (const double z : {-3.75, -1.25}) {  // the centres of layers 1 and 2
    RtContour contour;
    contour.points = {{10 * spacing, 5 * spacing, z},
                      {20 * spacing, 5 * spacing, z},
                      {20 * spacing, 15 * spacing, z},
                      {10 * spacing, 15 * spacing, z}};
    box.contours.push_back(contour);
  }
  set.rois.push_back(box);
  WriteRtStructureSet((dir.Path() / "rtstruct.dcm").string(), set, DicomEncoding::ExplicitLittle);
  const ProgramRun run =
      Export("s/ALL.tvox --quantity structure:Box --structures rtstruct.dcm -o box.nii.gz");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("structure Box: 200 voxels from 2 contours"), std::string::npos)
      << run.out;
  const std::vector<std::string> words = Words(MaskSummary(dir.Path() / "box.nii.gz"));
  ASSERT_EQ(words.size(), 8u);
  EXPECT_EQ(words[0], "200");
  EXPECT_EQ(words[1], "0");
  // x 10..19, y 5..14, z 1..2 (nibabel's axes: x, y, z).
  EXPECT_EQ(std::stoi(words[5]) - std::stoi(words[2]), 9);
  EXPECT_EQ(std::stoi(words[6]) - std::stoi(words[3]), 9);
  EXPECT_EQ(words[4], "1");
  EXPECT_EQ(words[7], "2");
}

TEST_F(PhantomExportTest, MaterialNamesLieBesideTheVolume)
{
  const ProgramRun run = Export("s/ALL.tvox --quantity material -o m.mha");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(ReadText(dir.Path() / "m.materials.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "0 G4_AIR");
}

// Without its sidecar a phantom has no patient frame: the volume is written
// in the phantom frame, and the run says so.
TEST_F(PhantomExportTest, WithoutSidecarWarnsAndUsesThePhantomFrame)
{
  fs::remove(dir.Path() / "s" / "ALL.json");
  const ProgramRun run = Export("s/ALL.tvox --quantity density -o d.mha");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("phantom frame"), std::string::npos) << run.out;
  const std::string header = ReadText(dir.Path() / "d.mha").substr(0, 400);
  // The first voxel centre of the merged head: X and Y centred on 0, Z from -7.5.
  const double half = 32 * 0.9765625 - 0.9765625 / 2;
  char offset[80];
  std::snprintf(offset, sizeof offset, "Offset = %.17g %.17g -6.25\n", -half, -half);
  EXPECT_NE(header.find(offset), std::string::npos) << header;
}

// A dose grid on a converted phantom: its voxels, and the CT's UIDs that the
// RT Dose needs, from the sidecar.
TEST_F(PhantomExportTest, DoseGridOnAPhantomCarriesTheCtsIdentifiers)
{
  const std::optional<DicomVoxelPhantom> phantom =
      ReadDicomVoxelPhantom((dir.Path() / "s" / "ALL.tvox").string());
  ASSERT_TRUE(phantom && phantom->patientFrame);
  DicomDoseGrid grid = DicomDoseGridOn(*phantom);
  EXPECT_EQ(grid.VoxelCount(), 64u * 64u * 6u);
  EXPECT_EQ(grid.Reference().studyInstanceUID, "1.2.826.0.1.3680043.9.7433.1.1.3");
  EXPECT_EQ(grid.Reference().frameOfReferenceUID, "1.2.826.0.1.3680043.9.7433.1.1.5");
  const std::array<double, 3> centre = grid.VoxelCentre(grid.Geometry().VoxelOffset(1, 2, 3));
  const G4ThreeVector patient = phantom->ToPatient(phantom->VoxelCentre(1, 2, 3));
  EXPECT_NEAR(centre[0], patient.x(), 1e-9);
  EXPECT_NEAR(centre[1], patient.y(), 1e-9);
  EXPECT_NEAR(centre[2], patient.z(), 1e-9);
  grid.Dose()[7] = 2.;
  EXPECT_TRUE(WriteDicomRTDose((dir.Path() / "dose.dcm").string(), grid));
}

// --quantity ct: the CT number of a density, through the shipped curve.
TEST(CalibrationInversion, EveryCtNumberOfARisingIntervalComesBack)
{
  DicomDensityCalibration calibration;
  std::ifstream curve(std::string(DICOM_SOURCE_DIR) + "/data/calibration/schneider1996.dat");
  ASSERT_EQ(DicomCalibrationFile::Read(curve, calibration).state, DicomCalibrationState::Usable);
  for (G4int ct = -999; ct < 33500; ++ct) {
    const G4float density = calibration.Density(ct);
    ASSERT_EQ(calibration.CTNumberOf(density), ct) << "from the float, CT " << ct;
    // As a text phantom holds it: 6 significant digits.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(density));
    ASSERT_EQ(calibration.CTNumberOf(std::strtof(text, nullptr)), ct) << "from " << text;
  }
}

TEST(CalibrationInversion, NoCtNumberWhereTheCurveIsNotOneToOne)
{
  DicomDensityCalibration shipped;
  std::ifstream curve(std::string(DICOM_SOURCE_DIR) + "/data/calibration/schneider1996.dat");
  DicomCalibrationFile::Read(curve, shipped);
  EXPECT_FALSE(shipped.CTNumberOf(shipped.Density(-1000)));  // the flat air below -1000
  EXPECT_FALSE(shipped.CTNumberOf(shipped.Density(-20000)));
  EXPECT_FALSE(shipped.CTNumberOf(7.87f));  // flat steel above 33500
  EXPECT_FALSE(shipped.CTNumberOf(-1.f));   // outside any calibration
  EXPECT_FALSE(shipped.CTNumberOf(100.f));

  // Rising, falling back, rising again: 1.05 is given at 50 and at 150.
  DicomDensityCalibration folded;
  for (const auto& [ct, density] : {std::pair{0., 1.0}, {100., 1.1}, {200., 1.0}, {300., 1.2}}) {
    folded.Add(ct, density);
  }
  EXPECT_FALSE(folded.CTNumberOf(1.05f));
  EXPECT_EQ(folded.CTNumberOf(folded.Density(275)), 275);
}
}  // namespace
