/*
 * Writes a phantom's text and binary files and its sidecar, and returns what was written and what
 * failed. Write() puts out heads and voxel blocks from tables in memory, while WriteStacked()
 * joins heads to blocks that were written earlier, slice by slice. A phantom file counts as
 * written only after its Commit(); a failure goes through NotWritten(), which reports and lists it
 * without stopping the run. The count of unusable voxels is held by the shared voxel writer and
 * taken along with the text file, so a binary file written alone reports no voxel counts.
 */
#include "convert/DicomPhantomFileWriter.hh"

#include <utility>

#include "io/DicomFolder.hh"
#include "io/DicomOutputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// These are put in the middle of the report sentences in NotWritten(), after "the" and before the
// file name.
const char* const kTextKind = "text phantom file";
const char* const kBinaryKind = "binary phantom file";
}  // namespace

// Only a reference to the voxel writer is held, so the writer must outlive this object.
DicomPhantomFileWriter::DicomPhantomFileWriter(std::string outputFolder, DicomVoxelWriter& writer)
    : folder(std::move(outputFolder)), voxels(writer)
{
}

DicomFilesWritten DicomPhantomFileWriter::Write(const Files& files)
{
  DicomFilesWritten written;
  if (files.textHead == nullptr) {
    WriteBinary(files, nullptr, written);
    return written;
  }
  const G4String fileName = files.name + ".tvox";
  const std::string path = DicomPathIn(folder, fileName);
  DicomOutputFile::TextFile file(path);
  DicomReport::Log() << "### Writing of " << fileName << " ### " << G4endl;
  // A text file that can't be created is reported, but there is no return here: the binary file of
  // the pair is still to be written in the pass below.
  if (!file.IsOpen()) {
    NotWritten(files.textOrigin, kTextKind, fileName, file.Reason(), false, written);
  }
  files.textHead->WriteText(file.Stream());
  WriteBinary(files, &file.Stream(), written);
  // Its voxels are counted once, whatever the binary file beside it got.
  const DicomVoxelWriting::UnusableVoxels unusable = voxels.TakeUnusable();
  // The failure was already reported above; returning here keeps it from being listed a second
  // time by the commit.
  if (!file.IsOpen()) {
    return written;
  }
  if (!file.Commit()) {
    NotWritten(files.textOrigin, kTextKind, fileName, file.Reason(), true, written);
    return written;
  }
  // Counted from the grid and the tables, not while writing: 4 tables of 100 voxels each give 400.
  // It is set only after the commit, so a failed text file leaves it at 0.
  written.voxels = files.grid.VoxelsPerTable() * static_cast<G4long>(files.tables.size());
  written.unusable = unusable;
  // The binary file written beside it comes after it in the list.
  written.paths.insert(written.paths.begin(), path);
  return written;
}

// With the text file (`text`) the blocks of both go out together; the text
// file's are written even when the binary file can't be created.
void DicomPhantomFileWriter::WriteBinary(const Files& files, std::ostream* text,
                                         DicomFilesWritten& written)
{
  if (files.binaryHead == nullptr) {
    if (text != nullptr) {
      voxels.WriteBothFiles(*text, nullptr, files.tables, files.grid);
    }
    return;
  }
  const G4String fileName = files.name + ".tvoxb";
  DicomOutputFile::BinaryFile file(DicomPathIn(folder, fileName));
  FILE* const binary = file.Get();
  if (binary == nullptr) {
    NotWritten(files.binaryOrigin, kBinaryKind, fileName, file.Reason(), false, written);
  }
  else {
    // The head has to go out before the blocks, which follow it in the same file.
    files.binaryHead->WriteBinary(binary);
  }
  // `binary` may be null here: the text file's blocks are written all the same.
  if (text != nullptr) {
    voxels.WriteBothFiles(*text, binary, files.tables, files.grid);
  }
  else if (binary != nullptr) {
    voxels.WriteBinaryBlocks(binary, files.tables, files.grid);
  }
  if (binary == nullptr) {
    return;
  }
  // The path is listed only after a successful commit, so DicomFilesWritten::All() can't count a
  // file that kept its former contents.
  if (!file.Commit()) {
    NotWritten(files.binaryOrigin, kBinaryKind, fileName, file.Reason(), true, written);
    return;
  }
  written.paths.push_back(DicomPathIn(folder, fileName));
}

// A block that could not be written to its temporary file leaves its
// phantom file unwritten, with the temporary file's reason.
DicomFilesWritten DicomPhantomFileWriter::WriteStacked(const Files& files,
                                                       DicomStackedBlocks& blocks,
                                                       const std::vector<std::size_t>& order)
{
  DicomFilesWritten written;
  const G4bool pair = files.textHead != nullptr && files.binaryHead != nullptr;
  // The test of `pair` comes first because both heads are dereferenced here. A text or binary file
  // asked for alone therefore takes the copying path.
  const G4bool inPlace = pair && blocks.InPlace(order, *files.textHead, *files.binaryHead);
  if (inPlace) {
    WritePlacedText(files, blocks, order, written);
  }
  else if (files.textHead != nullptr) {
    WriteStackedText(files, blocks, order, written);
  }
  if (files.binaryHead == nullptr) {
    return written;
  }
  // The binary file of a pair is written only beside a written text file:
  // the two describe one phantom. Its own failure, if its blocks had one,
  // is the reason given.
  if (pair && !written.failures.empty()) {
    // Only the text file has been tried so far, so a failure in the list is the text file's.
    const std::string fault = blocks.BinaryFault();
    NotWritten(files.binaryOrigin, kBinaryKind, files.name + ".tvoxb",
               fault.empty()
                   ? "the text phantom file " + files.name + ".tvox beside it was not written"
                   : fault,
               true, written);
    return written;
  }
  if (inPlace) {
    WritePlacedBinary(files, blocks, written);
  }
  else {
    WriteStackedBinary(files, blocks, order, written);
  }
  return written;
}

// The blocks are in place: the files get their heads.
void DicomPhantomFileWriter::WritePlacedText(const Files& files, DicomStackedBlocks& blocks,
                                             const std::vector<std::size_t>& order,
                                             DicomFilesWritten& written)
{
  const G4String fileName = files.name + ".tvox";
  DicomOutputFile::TextFile& file = blocks.PlacedText();
  DicomReport::Log() << "### Writing of " << fileName << " ### " << G4endl;
  // Taken before the file is filled, so that the count is taken for this phantom even when its
  // text file fails; it is passed on only on success.
  const DicomVoxelWriting::UnusableVoxels unusable = voxels.TakeUnusable();
  const G4bool filled = FillStacked(
      file, true, blocks.TextFault(), files.textOrigin, kTextKind, fileName,
      [&] {
        files.textHead->WriteText(file.Stream());
        // The stream's state tells FillStacked() whether the head went in; a false result keeps
        // the file from being committed.
        return static_cast<G4bool>(file.Stream());
      },
      written);
  if (filled) {
    written.voxels = files.grid.VoxelsPerTable() * static_cast<G4long>(order.size());
    written.unusable = unusable;
  }
}

void DicomPhantomFileWriter::WritePlacedBinary(const Files& files, DicomStackedBlocks& blocks,
                                               DicomFilesWritten& written)
{
  DicomOutputFile::BinaryFile& file = blocks.PlacedBinary();
  FillStacked(
      file, true, blocks.BinaryFault(), files.binaryOrigin, kBinaryKind, files.name + ".tvoxb",
      [&] {
        // The blocks are already in the file, so the position goes back to the start for the head.
        // The head must fit the room before the first block, which is why InPlace() was asked with
        // the same heads.
        std::rewind(file.Get());
        files.binaryHead->WriteBinary(file.Get());
        return true;
      },
      written);
}

// The checks run from the earliest cause to the latest, so that one reason is given per file: not
// created, blocks with a fault, then a failed fill or commit. A new step that can fail belongs
// before the commit, since the final name changes there.
template <class File, class Fill>
G4bool DicomPhantomFileWriter::FillStacked(File& file, G4bool created, const std::string& fault,
                                           const char* origin, const char* kind,
                                           const G4String& fileName, Fill fill,
                                           DicomFilesWritten& written) const
{
  if (!created) {
    NotWritten(origin, kind, fileName, file.Reason(), false, written);
    return false;
  }
  if (!fault.empty()) {
    NotWritten(origin, kind, fileName, fault, true, written);
    return false;
  }
  // When fill() fails, the || skips Commit(), so a half-filled file never takes the final name.
  if (!fill() || !file.Commit()) {
    NotWritten(origin, kind, fileName, file.Reason(), true, written);
    return false;
  }
  written.paths.push_back(DicomPathIn(folder, fileName));
  return true;
}

void DicomPhantomFileWriter::WriteStackedText(const Files& files, DicomStackedBlocks& blocks,
                                              const std::vector<std::size_t>& order,
                                              DicomFilesWritten& written)
{
  const G4String fileName = files.name + ".tvox";
  DicomOutputFile::TextFile file(DicomPathIn(folder, fileName));
  DicomReport::Log() << "### Writing of " << fileName << " ### " << G4endl;
  // Its voxels were counted as their blocks were written.
  const DicomVoxelWriting::UnusableVoxels unusable = voxels.TakeUnusable();
  // The blocks' fault is asked for only when the file is open; otherwise FillStacked() gives the
  // file's own reason and does not look at the fault.
  const G4bool filled = FillStacked(
      file, file.IsOpen(), file.IsOpen() ? blocks.TextFault() : std::string(), files.textOrigin,
      kTextKind, fileName,
      [&] {
        files.textHead->WriteText(file.Stream());
        // The order decides which block follows the head: with 2, 0, 1 the third slice kept
        // becomes the lowest layer.
        return blocks.CopyTextTo(file.Stream(), order);
      },
      written);
  if (filled) {
    // The number of layers comes from `order`, because a stacked write has no tables in `files`:
    // tables.size() would make the count 0.
    written.voxels = files.grid.VoxelsPerTable() * static_cast<G4long>(order.size());
    written.unusable = unusable;
  }
}

void DicomPhantomFileWriter::WriteStackedBinary(const Files& files, DicomStackedBlocks& blocks,
                                                const std::vector<std::size_t>& order,
                                                DicomFilesWritten& written)
{
  const G4String fileName = files.name + ".tvoxb";
  DicomOutputFile::BinaryFile file(DicomPathIn(folder, fileName));
  FILE* const binary = file.Get();
  FillStacked(
      file, binary != nullptr, binary != nullptr ? blocks.BinaryFault() : std::string(),
      files.binaryOrigin, kBinaryKind, fileName,
      [&] {
        // Same sequence as in the text file, head and then blocks in the same order, so that layer
        // k is the same slice in both.
        files.binaryHead->WriteBinary(binary);
        return blocks.CopyBinaryTo(binary, order);
      },
      written);
}

DicomFilesWritten DicomPhantomFileWriter::WriteSidecar(const G4String& phantomName,
                                                       DicomSidecar::Phantom phantom,
                                                       std::vector<DicomSidecar::Slice> slices)
{
  // The names are given without the folder, so they are relative to the sidecar's own place beside
  // the pair.
  phantom.phantomFiles = {phantomName + ".tvox", phantomName + ".tvoxb"};
  const G4String fileName = phantomName + ".json";
  const std::string path = DicomPathIn(folder, fileName);
  const DicomSidecar::Written sidecar =
      DicomSidecar(std::move(phantom), std::move(slices)).Write(path);
  DicomFilesWritten written;
  if (sidecar.written) {
    written.paths.push_back(path);
  }
  else {
    // `created` selects the report: a sidecar that was begun but not finished gets a different
    // code from one that could not be created.
    NotWritten(DicomOrigin::kWriteSidecar, "sidecar file", fileName, sidecar.reason,
               sidecar.created, written);
  }
  return written;
}

// Not fatal: the run goes on with its other files, and its report lists
// this one with the system's reason.
void DicomPhantomFileWriter::NotWritten(const char* origin, const char* kind,
                                        const G4String& fileName, const G4String& reason,
                                        G4bool created, DicomFilesWritten& written) const
{
  G4ExceptionDescription description;
  if (created) {
    description << "the " << kind << " " << fileName << " could not be written (" << reason
                << "): " << fileName << " keeps what it held before";
    DicomReport::Issue(origin, DicomCode::kCantWriteFile, JustWarning, description);
  }
  else {
    description << "the " << kind << " " << fileName << " can't be created (" << reason
                << "): nothing is written to it";
    DicomReport::Issue(origin, DicomCode::kCantCreateFile, JustWarning, description);
  }
  // Listed in both cases, with the folder in front, so the caller needs no distinction between the
  // two to see that a file is missing from the result.
  written.failures.push_back({DicomPathIn(folder, fileName), reason});
}
