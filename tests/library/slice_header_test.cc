// Slice header: reading a text phantom head back, and merging neighbouring
// slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "DicomPhantomZSliceHeader.hh"
#include "G4GeometryTolerance.hh"
#include "G4Material.hh"
#include "G4SystemOfUnits.hh"
#include "MaterialLookup.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
// Checks how a DicomPhantomZSliceHeader is parsed from a text stream and how headers are joined by
// operator+, += and Add. The reader tests write text to a temporary file, build the header from a
// stream that stays open, and compare its getters, the captured G4cout text and the recorded
// reports. The merge tests build their operands with setters and compare the merged header with
// the captured G4cerr text and the reports. Where reports are expected, the recording handler has
// to exist before the header code runs: a fatal report without one ends the process, as the death
// test at the end shows.
const char* const kReaderOrigin = "DicomPhantomZSliceHeader::DicomPhantomZSliceHeader";
const char* const kMergeOrigin = "DicomPhantomZSliceHeader::operator+";
const char* const kUnknownMaterialCode =
    "A material is found in file that is not built in the C++ code";
// Starts each merge line on G4cerr. It is a std::string so that the expected texts can be put
// together with +.
const std::string kPrefix = "DicomPhantomZSliceHeader error adding two slice headers: !!! ";

using Names = std::vector<G4String>;

// The cases fill this by position, so the order of the members matters. An empty {} sets all six
// bounds to zero, which is how a case says that no bound was read.
struct Extents
{
  G4double xMin, xMax, yMin, yMax, zMin, zMax;
};

void ExpectCounts(const DicomPhantomZSliceHeader& h, G4int x, G4int y, G4int z)
{
  EXPECT_EQ(h.GetVoxelsX(), x);
  EXPECT_EQ(h.GetVoxelsY(), y);
  EXPECT_EQ(h.GetVoxelsZ(), z);
}

// Compares exactly, without a tolerance: the bounds are expected to be the very values read or
// set, and a difference of one representable step fails here.
void ExpectExtents(const DicomPhantomZSliceHeader& h, const Extents& e)
{
  EXPECT_EQ(h.GetXMin(), e.xMin);
  EXPECT_EQ(h.GetXMax(), e.xMax);
  EXPECT_EQ(h.GetYMin(), e.yMin);
  EXPECT_EQ(h.GetYMax(), e.yMax);
  EXPECT_EQ(h.GetZMin(), e.zMin);
  EXPECT_EQ(h.GetZMax(), e.zMax);
}

void ExpectSameHeader(const DicomPhantomZSliceHeader& a, const DicomPhantomZSliceHeader& b)
{
  ExpectCounts(a, b.GetVoxelsX(), b.GetVoxelsY(), b.GetVoxelsZ());
  ExpectExtents(a, {b.GetXMin(), b.GetXMax(), b.GetYMin(), b.GetYMax(), b.GetZMin(), b.GetZMax()});
  EXPECT_EQ(a.GetMaterialNames(), b.GetMaterialNames());
}

// With a count of 0 the loop has nothing to visit and the call asserts silence. A failed ASSERT
// leaves this helper only; the calling test goes on.
void ExpectMergeReports(const RecordingExceptionHandler& handler, std::size_t count)
{
  ASSERT_EQ(handler.Count(), count);
  for (const ExceptionReport& report : handler.Reports()) {
    EXPECT_EQ(report.origin, kMergeOrigin);
    EXPECT_EQ(report.code, "Error");
    EXPECT_EQ(report.severity, FatalException);
    // operator+ has no name for the slice it adds.
    EXPECT_NE(report.description.find("the slice added"), std::string::npos) << report.description;
  }
}

// Two materials that phantom heads may name, made once for the process:
// Geant4's table keeps its materials, and once one is deleted the toolkit
// can make no new one (its constructor reads every slot, and that one is null).
class WithMaterials : public ::testing::Test
{
 protected:
  // Looks each name up before making the material, so that a later test in the same process reuses
  // it instead of adding a second one of that name.
  void SetUp() override
  {
    if (FindLiveMaterial("Air") == nullptr)
      new G4Material("Air", 7., 14.4 * g / mole, 1.2e-3 * g / cm3);
    if (FindLiveMaterial("Water") == nullptr)
      new G4Material("Water", 1.0 * g / cm3, 2);
  }
};

// Reads a head from a file holding the given text, the way a host does.
class SliceHeaderReader : public WithMaterials
{
 protected:
  // The materials must exist before a head is read, otherwise their names would be reported as
  // unknown.
  void SetUp() override
  {
    WithMaterials::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two suites run at once (two builds, two
    // checkouts) off each other's file.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                       std::to_string(::getpid()) + ".tvox";
    // A '/' in a test name, as parameterised tests have, would be taken for a directory in the
    // path.
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    path_ = std::filesystem::temp_directory_path() / name;
  }

  // Removing a path that doesn't exist is no error, so a test that never calls Read passes here
  // too.
  void TearDown() override { std::filesystem::remove(path_); }

  // Returns the header; the stream stays open for reading what follows.
  DicomPhantomZSliceHeader Read(const std::string& text)
  {
    {
      // The inner scope closes the writer, and so flushes the text, before the reader opens the
      // file. Opening it truncates what an earlier Read left there.
      std::ofstream out(path_);
      out << text;
    }
    // A stream that is still open can't be opened again, so tests that call Read in a loop close
    // in_ after each case. A successful open also clears the fail and end-of-file flags left by
    // the case before.
    in_.open(path_);
    EXPECT_TRUE(in_.is_open());
    return DicomPhantomZSliceHeader(in_);
  }

  std::filesystem::path path_;
  // A member rather than a local of Read, so that a test can go on reading where the constructor
  // stopped.
  std::ifstream in_;
};

TEST_F(SliceHeaderReader, ReadsHeadEchoesItAndStopsAtFirstVoxelValue)
{
  OutputCapture capture;
  RecordingExceptionHandler handler;
  // Line ends carry no meaning: the values are spread unevenly on purpose.
  const DicomPhantomZSliceHeader h =
      Read("2\n0 Air\n1\nWater 512 512\n1 -250 250 -250\n250\n-1.5 1.5\n7 8 9\n");

  EXPECT_EQ(h.GetMaterialNames(), (Names{"Air", "Water"}));
  ExpectCounts(h, 512, 512, 1);
  ExpectExtents(h, {-250, 250, -250, 250, -1.5, 1.5});
  // The echo has a fixed layout whatever the line ends in the input: position in the list, then
  // the index word as written, then the name.
  EXPECT_EQ(capture.Out(),
            " DicomPhantomZSliceHeader reading number of materials 2\n"
            " DicomPhantomZSliceHeader reading material 0 : 0  Air\n"
            " DicomPhantomZSliceHeader reading material 1 : 1  Water\n"
            " Number of voxels 512 512 1\n"
            " Extension in X -250 250\n"
            " Extension in Y -250 250\n"
            " Extension in Z -1.5 1.5\n");
  EXPECT_EQ(handler.Count(), 0u);

  // The head is 14 words: the count, two index and name pairs, three voxel counts and six bounds.
  // The next one, 7, must still be in the stream, since it belongs to the voxel data.
  int next = 0;
  in_ >> next;
  EXPECT_EQ(next, 7);
}

TEST_F(SliceHeaderReader, IndexWordsAreOnlyEchoed)
{
  OutputCapture capture;
  // The pairs are (5, Water), (9, Air) and (x7, Water). The names keep their listed order whatever
  // the index words say, an index need not be a number, and a name may occur twice.
  const DicomPhantomZSliceHeader h = Read("3 5 Water 9 Air x7 Water 1 1 1 0 1 0 1 0 1");
  EXPECT_EQ(h.GetMaterialNames(), (Names{"Water", "Air", "Water"}));
  EXPECT_NE(capture.Out().find(" DicomPhantomZSliceHeader reading material 1 : 9  Air\n"),
            std::string::npos);
  EXPECT_NE(capture.Out().find(" DicomPhantomZSliceHeader reading material 2 : x7  Water\n"),
            std::string::npos);
}

TEST_F(SliceHeaderReader, ZeroOrNegativeMaterialCountReadsNoPairs)
{
  for (const char* count : {"0", "-2"}) {
    SCOPED_TRACE(count);
    OutputCapture capture;
    // With no pairs to read, the words straight after the count are the voxel counts: 3, 4 and 5.
    const DicomPhantomZSliceHeader h = Read(std::string(count) + " 3 4 5 -1 1 -2 2 -3 3");
    in_.close();
    EXPECT_TRUE(h.GetMaterialNames().empty());
    ExpectCounts(h, 3, 4, 5);
    ExpectExtents(h, {-1, 1, -2, 2, -3, 3});
    EXPECT_EQ(capture.Out(), " DicomPhantomZSliceHeader reading number of materials " +
                                 std::string(count) +
                                 "\n Number of voxels 3 4 5\n Extension in X -1 1\n"
                                 " Extension in Y -2 2\n Extension in Z -3 3\n");
  }
}

TEST_F(SliceHeaderReader, UnknownMaterialIsReportedAndStillKept)
{
  OutputCapture capture;
  // The recording handler lets the constructor carry on after a FatalErrorInArgument report, which
  // is why the names and counts after the unknown material can be checked at all.
  RecordingExceptionHandler handler;
  // Case and a trailing character both make a different name.
  const DicomPhantomZSliceHeader h = Read("4 0 air 1 Water 2 Air2 3 Air 2 2 1 0 1 0 1 0 1");

  EXPECT_EQ(h.GetMaterialNames(), (Names{"air", "Water", "Air2", "Air"}));
  ExpectCounts(h, 2, 2, 1);
  // Has to be an ASSERT: the loop below indexes the reports. They come in listing order, "air"
  // before "Air2".
  ASSERT_EQ(handler.Count(), 2u);
  const std::array<const char*, 2> unknown{"air", "Air2"};
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    const ExceptionReport& report = handler.Reports()[i];
    EXPECT_EQ(report.origin, kReaderOrigin);
    EXPECT_EQ(report.code, kUnknownMaterialCode);
    EXPECT_EQ(report.severity, FatalErrorInArgument);
    EXPECT_EQ(report.description, unknown[i]);
  }
}

TEST_F(SliceHeaderReader, CheckMaterialExistsComparesExactlyAndFollowsTheTable)
{
  DicomPhantomZSliceHeader h;
  EXPECT_TRUE(h.CheckMaterialExists("Air"));
  EXPECT_TRUE(h.CheckMaterialExists("Water"));
  // Near misses of the two known names: other case, a prefix, a trailing blank, a longer name and
  // the empty string.
  for (const char* other : {"air", "Ai", "Air ", "Water2", ""}) {
    EXPECT_FALSE(h.CheckMaterialExists(other)) << other;
  }
  // A deleted material leaves a null slot, which the check passes over.
  auto* doomed = new G4Material("Doomed", 1., 1.008 * g / mole, 1. * g / cm3);
  EXPECT_TRUE(h.CheckMaterialExists("Doomed"));
  // From here on the process can make no new material, so tests that run later depend on SetUp
  // finding Air and Water already in the table. The same header answers before and after the
  // deletion, so its answer can't come from a list it stored earlier.
  delete doomed;
  EXPECT_FALSE(h.CheckMaterialExists("Doomed"));
  EXPECT_TRUE(h.CheckMaterialExists("Water"));
}

// A head that ends early or holds a word where a number belongs: reading
// stops at that value with one warning, and everything not read stays zero.
struct BrokenHead
{
  const char* label;
  const char* text;
  Names names;
  // In the order X, Y, Z. Counts read before the failing one are kept: a word in place of Y gives
  // {4, 0, 0}.
  std::array<G4int, 3> counts;
  Extents extents;
  // Looked for as a part of the description, not compared with the whole of it.
  const char* missing;  // what the warning names
  // The voxel counts and the bounds are each echoed only once their whole group has been read. A
  // head that ends at the Y maximum has its X bounds stored but prints no "Extension in X" line.
  std::string echoed;   // all that G4cout receives
};

TEST_F(SliceHeaderReader, BrokenHeadStopsAtFirstFailedValue)
{
  const std::string oneAir =
      " DicomPhantomZSliceHeader reading number of materials 1\n"
      " DicomPhantomZSliceHeader reading material 0 : 0  Air\n";
  // Material positions count from zero: "3 0 Air 1" has one whole pair and then an index without a
  // name, hence "material 1 of 3". A number beyond int makes stream extraction fail and yield the
  // largest int, yet the header must show 0, so the failed value may not be kept. The count of
  // 2000000000 must end at the first missing pair.
  const std::vector<BrokenHead> cases = {
      {"empty file", "", {}, {0, 0, 0}, {}, "the number of materials", ""},
      {"word for the count",
       "two 0 Air 1 1 1 0 1 0 1 0 1",
       {},
       {0, 0, 0},
       {},
       "the number of materials",
       ""},
      {"count beyond int", "99999999999 0 Air", {}, {0, 0, 0}, {}, "the number of materials", ""},
      {"ends among the materials",
       "3 0 Air 1",
       {"Air"},
       {0, 0, 0},
       {},
       "material 1 of 3",
       " DicomPhantomZSliceHeader reading number of materials 3\n"
       " DicomPhantomZSliceHeader reading material 0 : 0  Air\n"},
      {"huge count, few pairs",
       "2000000000 0 Air",
       {"Air"},
       {0, 0, 0},
       {},
       "material 1 of 2000000000",
       " DicomPhantomZSliceHeader reading number of materials 2000000000\n"
       " DicomPhantomZSliceHeader reading material 0 : 0  Air\n"},
      {"word for voxels in Y",
       "1 0 Air 4 x 1 0 1 0 1 0 1",
       {"Air"},
       {4, 0, 0},
       {},
       "the number of voxels in Y",
       oneAir},
      {"voxel count beyond int",
       "1 0 Air 99999999999 4 1 0 1 0 1 0 1",
       {"Air"},
       {0, 0, 0},
       {},
       "the number of voxels in X",
       oneAir},
      {"ends among the bounds",
       "1 0 Air 4 4 1 -1 1 -2",
       {"Air"},
       {4, 4, 1},
       {-1, 1, -2, 0, 0, 0},
       "the Y maximum",
       oneAir + " Number of voxels 4 4 1\n"},
      {"word for the Z maximum",
       "1 0 Air 4 4 1 -1 1 -2 2 -3 top",
       {"Air"},
       {4, 4, 1},
       {-1, 1, -2, 2, -3, 0},
       "the Z maximum",
       oneAir + " Number of voxels 4 4 1\n"},
  };
  for (const BrokenHead& c : cases) {
    SCOPED_TRACE(c.label);
    OutputCapture capture;
    // Made anew for each case, so that the single report counted below belongs to this case alone.
    RecordingExceptionHandler handler;
    const DicomPhantomZSliceHeader h = Read(c.text);
    in_.close();

    EXPECT_EQ(h.GetMaterialNames(), c.names);
    ExpectCounts(h, c.counts[0], c.counts[1], c.counts[2]);
    ExpectExtents(h, c.extents);
    EXPECT_EQ(capture.Out(), c.echoed);
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, kReaderOrigin);
    // A head that can't be read on gives only a warning, unlike counts that are read well but make
    // no phantom, which are a FatalErrorInArgument.
    EXPECT_EQ(handler.Reports()[0].severity, JustWarning);
    EXPECT_NE(handler.Reports()[0].description.find(c.missing), std::string::npos)
        << handler.Reports()[0].description;
  }
}

// Counts that make no phantom are refused where they are read: the counts
// are left at zero, the stream stops there, and one fatal report names the
// count (or the product a copy number can't reach).
TEST_F(SliceHeaderReader, CountsThatMakeNoPhantomAreRefused)
{
  struct Case
  {
    const char* label;
    const char* text;
    const char* named;
  };
  // 65536 x 65536 x 2 is 8589934592, well past the largest int, 2147483647, although each factor
  // fits. The cube of 2147483647 is about 9.9e27, which a 64-bit product can't hold either, so the
  // check must not depend on that product.
  const std::vector<Case> cases = {
      {"negative X", "1 0 Air -4 4 1 -1 1 -2 2 -3 3 0", "voxels in X is -4"},
      {"zero Y", "1 0 Air 4 0 1 -1 1 -2 2 -3 3 0", "voxels in Y is 0"},
      {"negative Z", "1 0 Air 4 4 -1 -1 1 -2 2 -3 3 0", "voxels in Z is -1"},
      {"product past int", "1 0 Air 65536 65536 2 -1 1 -2 2 -3 3 0",
       "65536 x 65536 x 2 make more voxels"},
      {"product past 64 bits", "1 0 Air 2147483647 2147483647 2147483647 -1 1 -2 2 -3 3 0",
       "2147483647 x 2147483647 x 2147483647 make more voxels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OutputCapture capture;
    RecordingExceptionHandler handler;
    const DicomPhantomZSliceHeader h = Read(c.text);
    in_.close();
    // All three counts are zero, even those that were good: "4 0 1" doesn't keep its X of 4,
    // whereas a head that breaks off keeps what came before. The bounds that follow in the text
    // are not read.
    ExpectCounts(h, 0, 0, 0);
    ExpectExtents(h, {});
    ASSERT_EQ(handler.Count(), 1u);
    EXPECT_EQ(handler.Reports()[0].origin, kReaderOrigin);
    EXPECT_EQ(handler.Reports()[0].code, "Bad voxel count");
    EXPECT_EQ(handler.Reports()[0].severity, FatalErrorInArgument);
    EXPECT_NE(handler.Reports()[0].description.find(c.named), std::string::npos)
        << handler.Reports()[0].description;
  }
}

// Merging: slice headers share a 4 x 4 grid over [-10, 10] x [-20, 20] and
// two materials; each is one voxel thick in Z.
DicomPhantomZSliceHeader Slice(G4double zMin, G4double zMax)
{
  // Two such headers merge without a report if their Z spans share a face, so each test below
  // changes only what it is about.
  DicomPhantomZSliceHeader h;
  h.SetVoxelsX(4);
  h.SetVoxelsY(4);
  h.SetVoxelsZ(1);
  h.SetXMin(-10.);
  h.SetXMax(10.);
  h.SetYMin(-20.);
  h.SetYMax(20.);
  h.SetZMin(zMin);
  h.SetZMax(zMax);
  h.SetMaterialNames({"Air", "Water"});
  return h;
}

struct ContiguityCase
{
  const char* label;
  G4double otherZMin, otherZMax;  // this slice spans [0, 1.5]
  bool contiguous;
  // The merged span runs from the lower minimum to the higher maximum, even where the slices don't
  // touch.
  G4double mergedZMin, mergedZMax;
};

TEST(SliceHeaderMerge, ContiguityInZWithinRadialTolerance)
{
  const G4double tol = G4GeometryTolerance::GetInstance()->GetRadialTolerance();
  // The literal is pinned first because the gaps in the cases are multiples of it.
  ASSERT_EQ(tol, 1e-9 * mm);
  const G4double nan = std::numeric_limits<G4double>::quiet_NaN();
  // Slices touch when one's top meets the other's bottom, and a distance of exactly the tolerance
  // still counts. Those limit cases sit at the face at 0, where the distance is tol without
  // rounding; near 1.5 the sum would be rounded, so the gap above is a clear 4 tol. An identical
  // copy overlaps wholly but meets at neither face. Comparisons with NaN are false, and must lead
  // to a refusal that leaves the bounds at 0 and 1.5.
  const std::vector<ContiguityCase> cases = {
      {"above", 1.5, 3., true, 0., 3.},
      {"below", -1.5, 0., true, -1.5, 1.5},
      {"gap below equal to tolerance", -1.5, -tol, true, -1.5, 1.5},
      {"overlap below equal to tolerance", -1.5, tol, true, -1.5, 1.5},
      {"gap below beyond tolerance", -1.5, -2 * tol, false, -1.5, 1.5},
      {"gap above beyond tolerance", 1.5 + 4 * tol, 3., false, 0., 3.},
      {"identical copy", 0., 1.5, false, 0., 1.5},
      {"not a number", nan, nan, false, 0., 1.5},
  };
  for (const ContiguityCase& c : cases) {
    SCOPED_TRACE(c.label);
    OutputCapture capture;
    RecordingExceptionHandler handler;
    const DicomPhantomZSliceHeader merged = Slice(0., 1.5) + Slice(c.otherZMin, c.otherZMax);

    EXPECT_EQ(merged.GetZMin(), c.mergedZMin);
    EXPECT_EQ(merged.GetZMax(), c.mergedZMax);
    // The layers are added up whether or not the slices touch.
    EXPECT_EQ(merged.GetVoxelsZ(), 2);
    ExpectMergeReports(handler, c.contiguous ? 0 : 1);
    if (c.contiguous) {
      EXPECT_EQ(capture.Err(), "");
    }
    else {
      // rfind with position 0 tests for a beginning. The rest of the line holds the other slice's
      // bounds, which differ from case to case.
      EXPECT_EQ(capture.Err().rfind(kPrefix + "Slices are not contiguous in Z   Zmin= 0 & ", 0), 0u)
          << capture.Err();
    }
  }
}

TEST(SliceHeaderMerge, AccumulatesSlicesInZOrder)
{
  RecordingExceptionHandler handler;
  DicomPhantomZSliceHeader total = Slice(-1., 0.5);
  // Each slice starts at the top of the running total, 0.5 and then 2, so += must have raised the
  // Z maximum for the next one to fit. Three layers result, from -1 to 3.5.
  total += Slice(0.5, 2.);
  total += Slice(2., 3.5);
  ExpectCounts(total, 4, 4, 3);
  ExpectExtents(total, {-10., 10., -20., 20., -1., 3.5});
  EXPECT_EQ(total.GetMaterialNames(), (Names{"Air", "Water"}));
  EXPECT_EQ(handler.Count(), 0u);
}

// Each mismatch on its own: the exact G4cerr lines, one report per line.
struct MismatchCase
{
  const char* label;
  // Applied to a slice over [1.5, 3] that would otherwise fit on top of [0, 1.5].
  std::function<void(DicomPhantomZSliceHeader&)> change;
  // Each line ends in a newline, and the test counts those to know how many reports to expect.
  std::string err;
};

TEST(SliceHeaderMerge, EachMismatchReportsItsOwnLine)
{
  // Z counts may differ, since they are what a merge adds up. The smallest step in X is caught
  // although both values print as -10 at the stream's precision. Names are compared only up to the
  // shorter list: with 2 against 3 the third gets no line of its own, and with 2 against 1 only
  // material 0 is compared.
  const std::vector<MismatchCase> cases = {
      {"only voxelsZ differs", [](auto& h) { h.SetVoxelsZ(7); }, ""},
      {"voxelsX differs", [](auto& h) { h.SetVoxelsX(5); },
       kPrefix + "Different number of voxels:   X= 4 =? 5  Y=  4 =? 4  Z=  1 =? 1\n"},
      {"voxelsY differs",
       [](auto& h) {
         h.SetVoxelsY(3);
         // A differing Z count is no mismatch by itself, but the line about X and Y prints it as
         // well: 1 =? 2.
         h.SetVoxelsZ(2);
       },
       kPrefix + "Different number of voxels:   X= 4 =? 4  Y=  4 =? 3  Z=  1 =? 2\n"},
      {"xMin off by the smallest amount", [](auto& h) { h.SetXMin(std::nextafter(-10., 0.)); },
       kPrefix + "Different extensions:   Xmin= -10 =? -10  Xmax= 10 =? 10  Ymin= -20 =? -20"
                 "  Ymax= 20 =? 20\n"},
      {"yMax differs", [](auto& h) { h.SetYMax(21.); },
       kPrefix + "Different extensions:   Xmin= -10 =? -10  Xmax= 10 =? 10  Ymin= -20 =? -20"
                 "  Ymax= 20 =? 21\n"},
      {"one material more",
       [](auto& h) {
         h.SetMaterialNames({"Air", "Water", "Bone"});
       },
       kPrefix + "Different number of materials: 2 =? 3\n"},
      {"one name differs in case",
       [](auto& h) {
         h.SetMaterialNames({"Air", "water"});
       },
       kPrefix + "Different material number 1 : Water =? water\n"},
      {"names swapped",
       [](auto& h) {
         h.SetMaterialNames({"Water", "Air"});
       },
       kPrefix + "Different material number 0 : Air =? Water\n" + kPrefix +
           "Different material number 1 : Water =? Air\n"},
      {"fewer materials, first differs", [](auto& h) { h.SetMaterialNames({"Bone"}); },
       kPrefix + "Different number of materials: 2 =? 1\n" + kPrefix +
           "Different material number 0 : Air =? Bone\n"},
      {"not contiguous",
       [](auto& h) {
         // Leaves a gap of 0.5 above the left slice's top at 1.5.
         h.SetZMin(2.);
         h.SetZMax(3.5);
       },
       kPrefix + "Slices are not contiguous in Z   Zmin= 0 & 2  Zmax= 1.5 & 3.5\n"},
  };
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    DicomPhantomZSliceHeader other = Slice(1.5, 3.);
    c.change(other);
    OutputCapture capture;
    RecordingExceptionHandler handler;
    const DicomPhantomZSliceHeader merged = Slice(0., 1.5) + other;

    EXPECT_EQ(capture.Err(), c.err);
    ExpectMergeReports(handler,
                       static_cast<std::size_t>(std::count(c.err.begin(), c.err.end(), '\n')));
    EXPECT_EQ(capture.Out(), "");
    // The sum holds in spite of a mismatch: with 7 layers in the other slice the result has 8.
    EXPECT_EQ(merged.GetVoxelsZ(), 1 + other.GetVoxelsZ());
  }
}

TEST(SliceHeaderMerge, AllChecksFailInOrderAndResultKeepsLeftGrid)
{
  // Differs from the left slice in every check, but not in every name: material 1 is Water in both
  // and gets no line, and Lung has no counterpart among the left slice's two.
  DicomPhantomZSliceHeader other;
  other.SetVoxelsX(8);
  other.SetVoxelsY(2);
  other.SetVoxelsZ(3);
  other.SetXMin(-5.);
  other.SetXMax(5.);
  other.SetYMin(-6.);
  other.SetYMax(6.);
  other.SetZMin(-9.);
  other.SetZMax(-7.);
  other.SetMaterialNames({"Bone", "Water", "Lung"});

  OutputCapture capture;
  RecordingExceptionHandler handler;
  const DicomPhantomZSliceHeader merged = Slice(0., 1.5) + other;

  EXPECT_EQ(capture.Err(),
            kPrefix + "Different number of voxels:   X= 4 =? 8  Y=  4 =? 2  Z=  1 =? 3\n" +
                kPrefix +
                "Different extensions:   Xmin= -10 =? -5  Xmax= 10 =? 5  Ymin= -20 =? -6"
                "  Ymax= 20 =? 6\n" +
                kPrefix + "Different number of materials: 2 =? 3\n" + kPrefix +
                "Different material number 0 : Air =? Bone\n" + kPrefix +
                "Slices are not contiguous in Z   Zmin= 0 & -9  Zmax= 1.5 & -7\n");
  // One report each for the voxel counts, the X and Y extents, the number of materials, material 0
  // and the Z spans. A failed check doesn't stop the ones after it.
  ExpectMergeReports(handler, 5);
  // X and Y come from the left operand, while the layers are added, 1 + 3 = 4. Likewise only the Z
  // bounds below take in the other slice: the lower of 0 and -9, the higher of 1.5 and -7.
  ExpectCounts(merged, 4, 4, 4);
  ExpectExtents(merged, {-10., 10., -20., 20., -9., 1.5});
  EXPECT_EQ(merged.GetMaterialNames(), (Names{"Air", "Water"}));
}

TEST(SliceHeaderMerge, PlusLeavesOperandsAloneAndPlusEqualsMatchesIt)
{
  OutputCapture capture;
  RecordingExceptionHandler handler;
  DicomPhantomZSliceHeader mismatched = Slice(1.5, 3.);
  mismatched.SetMaterialNames({"Air", "Bone", "Lung"});
  mismatched.SetVoxelsZ(2);
  // One operand that fits, below the left slice, and one that doesn't, so that both properties are
  // also checked on the path that reports.
  for (const DicomPhantomZSliceHeader& other : {Slice(-1.5, 0.), mismatched}) {
    const DicomPhantomZSliceHeader left = Slice(0., 1.5);
    const DicomPhantomZSliceHeader leftBefore = left;
    const DicomPhantomZSliceHeader otherBefore = other;

    const DicomPhantomZSliceHeader sum = left + other;
    ExpectSameHeader(left, leftBefore);
    ExpectSameHeader(other, otherBefore);

    // Starts from a copy, because += changes its left side and left is still the unchanged operand
    // of the sum.
    DicomPhantomZSliceHeader accumulated = left;
    accumulated += other;
    ExpectSameHeader(accumulated, sum);
  }
}

TEST(SliceHeaderMerge, VoxelCountBeyondIntRangeIsReportedNotWrapped)
{
  DicomPhantomZSliceHeader left = Slice(0., 1.5);
  // One more layer would overflow a signed int, which is undefined behaviour in C++, so the sum
  // has to be checked before it is made. The result stays at the largest int.
  left.SetVoxelsZ(std::numeric_limits<G4int>::max());
  OutputCapture capture;
  RecordingExceptionHandler handler;
  // Grid, materials and the shared face at 1.5 all fit, so the one report can only be about the
  // layer count.
  const DicomPhantomZSliceHeader merged = left + Slice(1.5, 3.);
  EXPECT_EQ(merged.GetVoxelsZ(), std::numeric_limits<G4int>::max());
  ExpectMergeReports(handler, 1);
  EXPECT_NE(capture.Err().find("2147483647 + 1"), std::string::npos) << capture.Err();
}

// Add() reports what operator+ reports, with descriptions that name the
// slice and the values that differ, and returns those descriptions.
struct NamedMismatchCase
{
  const char* label;
  std::function<void(DicomPhantomZSliceHeader&)> change;
  std::string description;  // empty: the slice fits
};

TEST(SliceHeaderMerge, AddNamesTheSliceAndWhatDiffers)
{
  // The descriptions print enough digits to tell neighbouring values apart: one step from -10
  // shows as -9.9999999999999982, where the G4cerr line shows -10 on both sides.
  const std::vector<NamedMismatchCase> cases = {
      {"fits", [](auto&) {}, ""},
      {"voxel grid", [](auto& h) { h.SetVoxelsY(3); },
       "slice s7 has 4 x 3 voxels in X and Y, the phantom it is added to 4 x 4"},
      {"xMin off by the smallest amount", [](auto& h) { h.SetXMin(std::nextafter(-10., 0.)); },
       "slice s7 spans X -9.9999999999999982 to 10 and Y -20 to 20, the phantom it is added to "
       "X -10 to 10 and Y -20 to 20"},
      {"material name",
       [](auto& h) {
         h.SetMaterialNames({"Air", "water"});
       },
       "material 1 of slice s7 is water, that of the phantom it is added to Water"},
      {"gap in Z",
       [](auto& h) {
         h.SetZMin(2.);
         h.SetZMax(3.5);
       },
       "slice s7 spans Z 2 to 3.5 and touches neither end of the phantom it is added to, Z 0 to "
       "1.5"},
  };
  for (const NamedMismatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    DicomPhantomZSliceHeader other = Slice(1.5, 3.);
    c.change(other);
    OutputCapture capture;
    RecordingExceptionHandler handler;
    DicomPhantomZSliceHeader merged = Slice(0., 1.5);
    // Add changes merged in place and returns one description for each check that failed; an empty
    // list means that the slice fitted.
    const std::vector<G4String> misfits = merged.Add(other, "s7");

    // The same merge through +=, which takes no name. Both must give the same header, also where
    // the slice doesn't fit.
    DicomPhantomZSliceHeader unnamed = Slice(0., 1.5);
    unnamed += other;
    ExpectSameHeader(merged, unnamed);
    if (c.description.empty()) {
      EXPECT_TRUE(misfits.empty());
      EXPECT_EQ(handler.Count(), 0u);
      // The checks below expect exactly one description, which a fitting slice doesn't have.
      continue;
    }
    ASSERT_EQ(misfits, std::vector<G4String>{c.description});
    // Each report twice: by Add, then by +=.
    ASSERT_EQ(handler.Count(), 2u);
    // Add ran before +=, so its report is the first. Only that one carries the name s7.
    EXPECT_EQ(handler.Reports()[0].description, c.description);
    EXPECT_EQ(handler.Reports()[0].origin, kMergeOrigin);
  }
}

TEST(SliceHeaderMergeDeathTest, MismatchWithoutHandlerEndsTheRun)
{
  // The statement runs in a child process, and the text is matched against what that process
  // writes to stderr. For this reason there is neither a recording handler, which would let the
  // merge go on, nor an output capture here.
  EXPECT_DEATH(
      {
        DicomPhantomZSliceHeader other = Slice(1.5, 3.);
        other.SetVoxelsX(5);
        Slice(0., 1.5) + other;
      },
      "Different number of voxels");
}
}  // namespace
