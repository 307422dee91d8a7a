// The phantom files of a slice or of a merged stack: a text file and a
// binary file, each a head and the two voxel blocks of every table, and the
// sidecar beside them. Everything a write needs comes with it (the grid,
// the heads, the tables, the names the reports give), and each write says
// what it wrote and what failed, so that its caller keeps the counts.
//
// The text file and the binary file of a pair are open at once, so that
// every voxel's four forms are put out in one pass; either may be written
// alone (the step API's writers). A file not created or not written is
// reported (JustWarning) and listed; its final name keeps what it held.
#ifndef DicomPhantomFileWriter_h
#define DicomPhantomFileWriter_h 1

#include <string>
#include <vector>

#include "DicomConversion.hh"
#include "convert/DicomStackedBlocks.hh"
#include "globals.hh"
#include "phantom/DicomBlockAveraging.hh"
#include "phantom/DicomPhantomHead.hh"
#include "phantom/DicomUnusableVoxels.hh"
#include "phantom/DicomVoxelWriter.hh"
#include "sidecar/DicomSidecar.hh"

// What one write did.
struct DicomFilesWritten
{
  // The paths (in the folder) of the files written, in the order created.
  std::vector<std::string> paths;
  // The files that could not be written, in the order tried.
  std::vector<DicomOutputFailure> failures;
  // Voxels written to the text file, and those of them a Geant4 host can't use.
  G4long voxels = 0;
  DicomVoxelWriting::UnusableVoxels unusable;

  // Every file asked for was written.
  G4bool All() const { return !paths.empty() && failures.empty(); }
};

class DicomPhantomFileWriter
{
 public:
  // One pair, or one file of it: "NAME.tvox" from the text head, and
  // "NAME.tvoxb" from the binary head; a file without its head is not
  // written. The origins name the writer in the reports.
  struct Files
  {
    G4String name;
    DicomSliceGrid grid;
    const DicomPhantomHead* textHead = nullptr;
    const DicomPhantomHead* binaryHead = nullptr;
    DicomVoxelWriter::PixelsList tables;
    const char* textOrigin = "";
    const char* binaryOrigin = "";
  };

  // Files are written into `folder` (empty: the current directory).
  DicomPhantomFileWriter(std::string folder, DicomVoxelWriter& voxels);

  DicomFilesWritten Write(const Files& files);
  // The pair of a stack whose voxel blocks were written slice by slice
  // (`files` has no tables): each head, then the blocks of the slices in
  // `order`. Its binary file is written only once its text file is: a
  // failed text file leaves both final names as they were.
  DicomFilesWritten WriteStacked(const Files& files, DicomStackedBlocks& blocks,
                                 const std::vector<std::size_t>& order);
  // "NAME.json" beside the phantom pair NAME.
  DicomFilesWritten WriteSidecar(const G4String& phantomName, DicomSidecar::Phantom phantom,
                                 std::vector<DicomSidecar::Slice> slices);

 private:
  void WriteBinary(const Files& files, std::ostream* text, DicomFilesWritten& written);
  void WritePlacedText(const Files& files, DicomStackedBlocks& blocks,
                       const std::vector<std::size_t>& order, DicomFilesWritten& written);
  void WritePlacedBinary(const Files& files, DicomStackedBlocks& blocks,
                         DicomFilesWritten& written);
  void WriteStackedText(const Files& files, DicomStackedBlocks& blocks,
                        const std::vector<std::size_t>& order, DicomFilesWritten& written);
  void WriteStackedBinary(const Files& files, DicomStackedBlocks& blocks,
                          const std::vector<std::size_t>& order, DicomFilesWritten& written);
  // One file of a stacked pair: created, its blocks usable, filled by
  // fill() (false: a write failed) and committed, or reported and listed.
  template <class File, class Fill>
  G4bool FillStacked(File& file, G4bool created, const std::string& fault, const char* origin,
                     const char* kind, const G4String& fileName, Fill fill,
                     DicomFilesWritten& written) const;
  void NotWritten(const char* origin, const char* kind, const G4String& fileName,
                  const G4String& reason, G4bool created, DicomFilesWritten& written) const;

  std::string folder;
  DicomVoxelWriter& voxels;
};

#endif
