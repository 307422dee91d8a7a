// A conversion in which one allocation fails, wherever it falls: the run
// gives its report, never an exception to its host or an abort; the slice
// whose reading it hit is skipped, and any other ends the run with the
// "Out of memory" report and the OutOfMemory failure. No file is left under
// its temporary name. The program replaces the global operator new so that
// the N-th allocation of at least 1 KiB of a run fails, for every N the run
// makes: the buffers, tables and lists a run sizes by its input. Smaller
// ones are left alone: the JSON library that writes the sidecars allocates
// in its destructors, where a failure can only end the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "ConverterTestSupport.hh"
#include "OutputCapture.hh"
#include "RecordingExceptionHandler.hh"
#include "Sanitizers.hh"
#include "TextFiles.hh"

using namespace converter_test;

namespace
{
constexpr std::size_t kSmallestFailing = 1024;
// Allocations of kSmallestFailing bytes or more left before the one that
// fails; negative: none fails.
std::atomic<long> allocationsBeforeFailure{-1};

void* Allocate(std::size_t size)
{
  if (size >= kSmallestFailing && allocationsBeforeFailure.load() >= 0 &&
      allocationsBeforeFailure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size)
{
  return Allocate(size);
}
void* operator new[](std::size_t size)
{
  return Allocate(size);
}
void operator delete(void* memory) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory) noexcept
{
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
  std::free(memory);
}

namespace
{
class AllocationFailureSeries : public WorkDirTest
{
 protected:
  void SetUp() override
  {
    if (kUnderAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer's allocator stands in for operator new";
    }
    WorkDirTest::SetUp();
    unsetenv("DICOM_MERGE_ZSLICES");
    std::string text = "1\n3\n";
    for (int k = 0; k < 3; ++k) {
      CtSlice slice = NumberedSlice(16, 16);
      slice.sliceLocation = std::to_string(2 * k);
      WriteCtSlice(In("s" + std::to_string(k) + ".dcm"), slice, DicomEncoding::ExplicitLittle);
      text += "s" + std::to_string(k) + "\n";
    }
    WriteTextFile(In("Data.dat"), text + "2\nLow 3\nHigh 100000\n");
    WriteTextFile(In("CT2Density.dat"), "2\n-10000 -10000\n10000 10000\n");
  }

  std::string In(const std::string& name) const { return (series.Path() / name).string(); }

  std::vector<std::string> HiddenFiles() const
  {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(series.Path())) {
      if (entry.path().filename().string().front() == '.') {
        hidden.push_back(entry.path().filename().string());
      }
    }
    return hidden;
  }

  const TempDir series{"allocation-failure-series-"};
};

// Per slice (false) or merged.
class AllocationFailureTest : public AllocationFailureSeries,
                              public ::testing::WithParamInterface<bool>
{
 protected:
  // The run in which allocation `failing` (from 0) fails; false when an
  // exception came out of it. `fired`: the run came to that allocation.
  bool ConvertFailing(long failing, DicomConversionReport& report, bool& fired)
  {
    DicomConversionOptions options;
    options.folder = series.Path().string();
    options.merge = GetParam();
    options.log = &log;
    OutputCapture capture;
    bool returned = true;
    allocationsBeforeFailure = failing;
    try {
      report = DicomHandler::Convert(options);
    }
    catch (...) {
      returned = false;
    }
    fired = allocationsBeforeFailure.load() < 0;
    allocationsBeforeFailure = -1;
    return returned;
  }

  std::ostringstream log;
};

TEST_P(AllocationFailureTest, EveryFailingAllocationGivesAReport)
{
  int stopped = 0;
  for (long failing = 0;; ++failing) {
    RecordingExceptionHandler handler;
    DicomConversionReport report;
    bool fired = false;
    ASSERT_TRUE(ConvertFailing(failing, report, fired))
        << "an exception left the run at " << failing;
    EXPECT_TRUE(HiddenFiles().empty()) << "allocation " << failing;
    if (!fired) {
      // The run made fewer allocations: it converted everything.
      EXPECT_EQ(report.failure, DicomConversionFailure::None) << report.failureText;
      EXPECT_EQ(report.slicesConverted, 3);
      break;
    }
    if (report.failure == DicomConversionFailure::OutOfMemory) {
      ++stopped;
      ASSERT_GT(handler.Count(), 0u);
      EXPECT_EQ(handler.Reports().back().code, "Out of memory") << failing;
      EXPECT_NE(report.failureText.find("there is not enough memory for "), std::string::npos)
          << report.failureText;
    }
    else if (report.failure == DicomConversionFailure::MergeRefused) {
      // A slice skipped for its reading leaves a gap the merge refuses.
      ASSERT_GT(handler.Count(), 0u);
      EXPECT_EQ(handler.Reports().front().code, "Out of memory") << failing;
    }
    else {
      EXPECT_EQ(report.failure, DicomConversionFailure::None) << failing << report.failureText;
    }
  }
  EXPECT_GT(stopped, 0);
}

// A slice file written by the step API with allocation N failing: either
// the writer reports it from its own name and the file is not there, or it
// is written whole.
INSTANTIATE_TEST_SUITE_P(Runs, AllocationFailureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Merged" : "PerSlice";
                         });

TEST_F(AllocationFailureSeries, StepApiWriterReportsAndLeavesNoFile)
{
  const CurrentDirectory inSeries(series.Path());
  DicomHandler handler;
  {
    OutputCapture capture;
    handler.CheckFileFormat();
    FilePtr slice(std::fopen("s0.dcm", "rb"));
    ASSERT_TRUE(handler.ReadFile(slice.get(), "s0.dcm"));
  }
  long fired = 0;
  for (const bool text : {true, false}) {
    const char* const written = text ? "w.tvox" : "w.tvoxb";
    for (long failing = 0;; ++failing, ++fired) {
      RecordingExceptionHandler reports;
      OutputCapture capture;
      allocationsBeforeFailure = failing;
      try {
        text ? handler.WriteTextZSlice("w") : handler.WriteBinZSlice("w");
      }
      catch (...) {
        ADD_FAILURE() << "an exception left the writer at " << failing;
      }
      const bool fired = allocationsBeforeFailure.load() < 0;
      allocationsBeforeFailure = -1;
      EXPECT_TRUE(HiddenFiles().empty()) << failing;
      if (!fired) {
        EXPECT_TRUE(fs::exists(written));
        break;
      }
      ASSERT_EQ(reports.Count(), 1u) << failing;
      EXPECT_EQ(reports.Reports()[0].code, "Out of memory");
      EXPECT_EQ(reports.Reports()[0].origin,
                text ? "DicomHandler::WriteTextZSlice" : "DicomHandler::WriteBinZSlice");
      EXPECT_FALSE(fs::exists(written)) << failing;
    }
  }
  EXPECT_GT(fired, 0) << "the writers made no allocation that could fail";
}

}  // namespace
