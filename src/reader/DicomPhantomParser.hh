// The common part of reading a phantom file: its head (through the head
// reader), the reports (origin "ReadDicomVoxelPhantom", the file's name
// first in the description) and the cursor over the text, which the readers
// of the voxel blocks (text phantom, sub-phantom) go on with.
#ifndef DicomPhantomParser_h
#define DicomPhantomParser_h 1

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DicomVoxelPhantom.hh"
#include "globals.hh"
#include "reader/DicomWordCursor.hh"

struct DicomPhantomHead;
struct DicomPhantomHeadStop;

class DicomPhantomParser
{
 public:
  // `bytesBeyond`: the file goes on past the text (its beginning).
  DicomPhantomParser(std::string_view text, const std::string& fileName,
                     std::size_t bytesBeyond = 0)
      : cursor_(text, bytesBeyond), fileName_(fileName)
  {
  }

  // Reads the material list, the voxel counts and the extents into the
  // phantom; a value it can't read or accept is reported (false).
  bool ReadHead(DicomVoxelPhantom& phantom);

  // A FatalException report; always false, for `return Fail(...)`.
  bool Fail(const char* code, const std::string& message) const;
  void Warn(const char* code, const std::string& message) const;
  // Reports a value that is missing or malformed: the end of the file when
  // `word` is empty, a bad word (at the cursor's line) otherwise.
  bool FailOnValue(const std::string& what, std::string_view word) const;
  // The same for a word of line `line`, read elsewhere than by the cursor.
  bool FailOnValueAt(const std::string& what, std::string_view word, std::size_t line) const;
  // Warns about words after the last value the layout holds.
  void WarnAboutTrailingData(const char* lastValue);
  // The same for the first of them, `word` at line `line`, read elsewhere.
  void WarnAboutTrailingWord(const char* lastValue, std::string_view word, std::size_t line) const;
  static std::string Shorten(std::string_view word);

  WordCursor& Cursor() { return cursor_; }
  const std::string& FileName() const { return fileName_; }

  // Refuses a head whose voxel count the rest of the file can't back, before
  // anything is allocated or read for the voxels.
  bool CheckVoxelsFit(const DicomVoxelPhantom& phantom);
  // A text phantom's material index `voxel` of `count` is `index`, which
  // the voxels can't hold (past the largest material index) or which marks
  // a sub-phantom's voxels outside its solid: refused (false).
  bool FailOnIndex(std::size_t voxel, std::size_t count, std::uint64_t index) const;

  // The checks the head reader calls on each value it reads; a refusal is
  // reported here.
  bool Count(std::uint64_t count) const;
  bool Material(std::size_t i, std::uint64_t index, const G4String& name);
  bool VoxelCount(std::size_t axis, std::int64_t count) const;
  bool Extent(std::size_t axis, const DicomPhantomHead& head) const;

 private:
  static std::string UnreadValue(const DicomPhantomHeadStop& stop);

  WordCursor cursor_;
  const std::string& fileName_;
  bool warnedAboutIndex_ = false;
};

#endif
