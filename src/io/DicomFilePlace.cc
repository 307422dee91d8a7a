#include "io/DicomFilePlace.hh"

#include <cerrno>
#include <cstddef>
#include <ios>

#include "io/DicomTemporaryFiles.hh"

namespace DicomFilePlace
{
namespace
{
// The bytes before `offset` that a file's buffer may still hold (a text
// stream's collected output, a C file's buffer, each at most a few pages)
// start no earlier than this: the blocks allocated ahead start there, so
// that a file that grows block by block is not allocated from its start
// again each time.
std::uint64_t StillCollectedFrom(std::uint64_t offset)
{
  constexpr std::uint64_t kLargestBuffer = std::uint64_t{1} << 20;
  return offset > kLargestBuffer ? offset - kLargestBuffer : 0;
}
}  // namespace

bool OfTextStream(std::ostream& fout, std::uint64_t knownBytes,
                  DicomOutputFile::FileStreamBuf*& file, Place& place)
{
  file = dynamic_cast<DicomOutputFile::FileStreamBuf*>(fout.rdbuf());
  if (file == nullptr || !fout) {
    return false;
  }
  const std::streamoff position = file->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  if (position < 0) {
    return false;
  }
  place.offset = static_cast<std::uint64_t>(position);
  const std::uint64_t from = StillCollectedFrom(place.offset);
  DicomOutputFile::AllocateAhead(file->Descriptor(), from,
                                 static_cast<std::size_t>(place.offset + knownBytes - from));
  place.descriptor = file->FlushToDescriptor();
  return place.descriptor >= 0;
}

bool OfBinaryFile(FILE* fout, std::uint64_t knownBytes, Place& place)
{
  const long position = std::ftell(fout);
  place.descriptor = fileno(fout);
  if (position < 0 || place.descriptor < 0) {
    return false;
  }
  place.offset = static_cast<std::uint64_t>(position);
  const std::uint64_t from = StillCollectedFrom(place.offset);
  DicomOutputFile::AllocateAhead(place.descriptor, from,
                                 static_cast<std::size_t>(place.offset + knownBytes - from));
  if (std::fflush(fout) != 0) {
    DicomTemporaryFiles::NoteError(place.descriptor, errno);
    return false;
  }
  return true;
}

void ContinueTextStream(std::ostream& fout, DicomOutputFile::FileStreamBuf& file, bool written,
                        std::uint64_t end)
{
  if (!written || !file.ContinueAt(end)) {
    fout.setstate(std::ios_base::badbit);
  }
}

void ContinueBinaryFile(FILE* fout, std::uint64_t end)
{
  std::fseek(fout, static_cast<long>(end), SEEK_SET);
}
}  // namespace DicomFilePlace
