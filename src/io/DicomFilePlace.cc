#include "io/DicomFilePlace.hh"

#include <cerrno>
#include <cstddef>
#include <ios>

#include "io/DicomTemporaryFiles.hh"

namespace DicomFilePlace
{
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
  DicomOutputFile::AllocateAhead(file->Descriptor(), 0,
                                 static_cast<std::size_t>(place.offset + knownBytes));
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
  DicomOutputFile::AllocateAhead(place.descriptor, 0,
                                 static_cast<std::size_t>(place.offset + knownBytes));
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
