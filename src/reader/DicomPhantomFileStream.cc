/*
 * Holds the streams' shared failure report and the read of a file's first bytes, which uses that
 * report when the bytes can't be had.
 */
#include "reader/DicomPhantomFileStream.hh"

#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace DicomPhantomFileStream
{
// The false lets a caller report and fail in one return statement.
bool FailToRead(const std::string& fileName, const std::string& why)
{
  DicomReport::Issue(DicomOrigin::kReadVoxelPhantom, "Cannot read phantom file", FatalException,
                     (fileName + ": " + why).c_str());
  return false;
}

// The first `count` bytes of the file.
bool ReadStart(int descriptor, std::string& text, std::size_t count, const std::string& fileName)
{
  text.resize(count);
  std::size_t done = 0;
  bool failed = false;
  // One read may bring fewer bytes than asked, so the next goes on at `done`.
  while (done < count) {
    const std::size_t got = ReadAt(descriptor, text.data() + done, count - done, done, failed);
    if (got == 0) {
      return FailToRead(fileName,
                        failed ? std::string("reading the file failed: ") + std::strerror(errno)
                               : "the file got shorter while it was read");
    }
    done += got;
  }
  return true;
}

}  // namespace DicomPhantomFileStream
