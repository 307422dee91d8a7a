// Conversions of different folders from several threads at once: each
// thread's files are byte for byte those of the same conversion run alone.
// Built under ThreadSanitizer by scripts/tsan.sh, which also catches the
// races that happen not to change a byte.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.hh"

using namespace converter_test;

namespace
{
constexpr int kThreads = 4;

// Everything a conversion wrote in the folder, by file name.
std::map<std::string, std::string> Outputs(const fs::path& folder)
{
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".tvox" || extension == ".tvoxb" || extension == ".json") {
      files[entry.path().filename().string()] = ReadFileText(entry.path().string());
    }
  }
  return files;
}

void RemoveOutputs(const fs::path& folder)
{
  for (const auto& [name, bytes] : Outputs(folder)) {
    fs::remove(folder / name);
  }
}

// Folder `n`: n + 3 slices of (8 + 2n) x 10 pixels of their own values, a
// calibration and materials of its own; the odd folders are merged.
void WriteSeries(const fs::path& folder, int n)
{
  fs::create_directory(folder);
  std::string driver = "1\n" + std::to_string(n + 3) + "\n";
  for (int s = 0; s < n + 3; ++s) {
    CtSlice slice = NumberedSlice(static_cast<int16_t>(8 + 2 * n), 10);
    for (int16_t& pixel : slice.pixels16) {
      pixel = static_cast<int16_t>(pixel * (n + 1) + 50 * s);
    }
    slice.sliceLocation = std::to_string(2 * s);
    const std::string name = "s" + std::to_string(s);
    WriteCtSlice((folder / (name + ".dcm")).string(), slice, DicomEncoding::ExplicitLittle);
    driver += name + "\n";
  }
  WriteTextFile((folder / "Data.dat").string(),
                driver + "3\nAir " + std::to_string(100 * (n + 1)) + "\nSoft 2000\nBone 100000\n");
  WriteTextFile((folder / "CT2Density.dat").string(),
                "3\n-2000 0\n0 1\n" + std::to_string(3000 + n) + " 3\n");
}

// The log of the first two folders goes to G4cout, which each thread has
// for its own as in a multi-threaded Geant4; the others' to a stream of
// their own, kept.
DicomConversionReport ConvertFolder(const fs::path& folder, int n, std::string& log)
{
  DicomConversionOptions options;
  options.folder = folder.string();
  options.merge = n % 2 == 1;
  std::ostringstream runLog;
  options.log = n < 2 ? nullptr : &runLog;
  DicomConversionReport report = DicomHandler::Convert(options);
  log = runLog.str();
  return report;
}

class ConcurrentConversionTest : public WorkDirTest
{
};

TEST_F(ConcurrentConversionTest, ThreadsConvertingTheirOwnFoldersWriteWhatOneThreadWrites)
{
  std::vector<std::map<std::string, std::string>> alone(kThreads);
  std::vector<std::string> aloneLogs(kThreads);
  for (int n = 0; n < kThreads; ++n) {
    const fs::path folder = "series" + std::to_string(n);
    WriteSeries(folder, n);
    ASSERT_EQ(ConvertFolder(folder, n, aloneLogs[n]).failure, DicomConversionFailure::None);
    alone[n] = Outputs(folder);
    ASSERT_FALSE(alone[n].empty());
    RemoveOutputs(folder);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<DicomConversionReport> reports(kThreads);
    std::vector<std::string> logs(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
      threads.emplace_back([n, &reports, &logs] {
        reports[n] = ConvertFolder("series" + std::to_string(n), n, logs[n]);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (int n = 0; n < kThreads; ++n) {
      const fs::path folder = "series" + std::to_string(n);
      EXPECT_EQ(reports[n].failure, DicomConversionFailure::None) << reports[n].failureText;
      EXPECT_EQ(Outputs(folder), alone[n]) << folder;
      EXPECT_EQ(logs[n], aloneLogs[n]) << folder;
      RemoveOutputs(folder);
    }
  }
}
}  // namespace
