// Fuzz target: the DICOM element reader and the pixel reading. The input is
// a slice file; it is read once with ReadFile alone, then converted by a
// whole run (per slice, or merged with itself), so that the writers meet
// whatever attributes the file gives. Checked beyond the sanitizers: a slice
// that is accepted has a pixel table of its own Rows x Columns, which for
// pixels stored as they are (not a compressed stream, which decodes to any
// size) the bytes after Pixel Data's header can back; a refused one leaves
// none, the binary phantom file has exactly the size its head promises, a
// converted slice has finite, positive extents, and its text phantom file
// reads back with the phantom tools' reader.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "DicomHandler.hh"
#include "DicomProcessEnd.hh"
#include "DicomVoxelPhantom.hh"
#include "FuzzSupport.hh"
#include "dicom/DicomSliceReader.hh"
#include "reader/DicomTextPhantomReader.hh"

namespace
{
const char* const kSliceFile = "s.dcm";

struct FileCloser
{
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The bytes that follow Pixel Data's header where the pixels are read: in
// the file, or in its inflated data set. None for pixels held as a
// compressed stream, whose decoded size the file does not bound.
std::optional<std::int64_t> StoredPixelBytes()
{
  FilePtr file(std::fopen(kSliceFile, "rb"));
  if (!file)
    fuzz::Fault("the slice file can't be opened");
  const DicomSliceReader::Result read = DicomSliceReader::Read(file.get());
  if (read.outcome != DicomSliceReader::Outcome::PixelData || read.Encapsulated())
    return std::nullopt;
  std::FILE* pixels = read.PixelFile(file.get());
  if (std::fseek(pixels, 0, SEEK_END) != 0)
    fuzz::Fault("the slice's pixel file can't be measured");
  return static_cast<std::int64_t>(std::ftell(pixels)) - read.position;
}

void CheckPixelTable(const DicomHandler& handler, G4bool accepted)
{
  const DicomHandler::PixelTable* table = handler.GetPixelTable();
  if (!accepted) {
    if (table != nullptr)
      fuzz::Fault("a refused slice left a pixel table");
    return;
  }
  if (table == nullptr)
    fuzz::Fault("an accepted slice has no pixel table");
  if (table->GetRows() != handler.GetRows() || table->GetColumns() != handler.GetColumns()) {
    fuzz::Fault("the pixel table differs in size from Rows x Columns");
  }
  const std::int64_t bytesPerPixel = handler.GetBitsAllocated() == 8 ? 1 : 2;
  const auto pixels =
      static_cast<std::int64_t>(table->GetRows()) * static_cast<std::int64_t>(table->GetColumns());
  const std::optional<std::int64_t> stored = StoredPixelBytes();
  if (stored && pixels * bytesPerPixel > *stored) {
    fuzz::Fault("the pixel table holds more pixels than Pixel Data stores");
  }
}

G4bool ReadAlone()
{
  FilePtr file(std::fopen(kSliceFile, "rb"));
  if (!file)
    fuzz::Fault("the slice file can't be opened");
  DicomHandler handler;
  const G4bool accepted = handler.ReadFile(file.get(), kSliceFile);
  CheckPixelTable(handler, accepted);
  return accepted;
}

// How the slice is converted, from the input's last byte: compression 1 to
// 3, so that partial voxel blocks occur, and per slice or merged (the slice
// listed twice).
struct RunMode
{
  G4int compression;
  G4bool merged;
  const char* phantomName;
  std::uintmax_t tables;
};

RunMode ModeOf(const std::uint8_t* data, std::size_t size)
{
  const unsigned last = size == 0 ? 0 : data[size - 1];
  const G4bool merged = (last / 3) % 2 == 1;
  return {static_cast<G4int>(1 + last % 3), merged, merged ? "ALL" : "s", merged ? 2u : 1u};
}

// 40 bytes per material name, 3 counts and 6 extents, then an index and a
// density per voxel of every table.
void CheckBinaryFileSize(const DicomHandler& handler, const RunMode& mode)
{
  const short c = handler.GetCompression();
  const std::uintmax_t voxels = static_cast<std::uintmax_t>(handler.GetRows() / c) *
                                static_cast<std::uintmax_t>(handler.GetColumns() / c);
  const std::uintmax_t expected =
      4 + 40 * handler.GetMaterialBounds().size() + 36 + 8 * voxels * mode.tables;
  std::error_code error;
  const std::uintmax_t size =
      std::filesystem::file_size(std::string(mode.phantomName) + ".tvoxb", error);
  if (error)
    fuzz::Fault("an accepted slice wrote no binary phantom file");
  if (size != expected)
    fuzz::Fault("the binary phantom file differs in size from its head");
}

G4bool IsPositiveExtent(G4double low, G4double high)
{
  return std::isfinite(low) && std::isfinite(high) && low < high;
}

// A converted slice has a usable geometry (geometry values no image can
// have are refused) and, with at least one voxel, gives a text phantom file
// that the phantom tools read back whole.
void CheckTextFileReadsBack(const DicomHandler& handler, const RunMode& mode)
{
  const short c = handler.GetCompression();
  const G4double halfX = handler.GetPixelSpacingX() * handler.GetColumns() / 2;
  const G4double halfY = handler.GetPixelSpacingY() * handler.GetRows() / 2;
  const G4double z = handler.GetSliceLocation();
  const G4double halfZ = handler.GetSliceThickness() / 2;
  if (handler.GetColumns() / c < 1 || handler.GetRows() / c < 1) {
    return;
  }
  if (!IsPositiveExtent(-halfX, halfX) || !IsPositiveExtent(-halfY, halfY) ||
      !IsPositiveExtent(z - halfZ, z + halfZ)) {
    fuzz::Fault("a converted slice has an extent that is not a finite, positive size");
  }
  const std::string name = std::string(mode.phantomName) + ".tvox";
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseDicomTextPhantom(text, name, false))
    fuzz::Fault("a text phantom file does not read back");
}

void ConvertOnce(const RunMode& mode)
{
  const std::string slices = mode.merged ? "2\ns\ns\n" : "1\ns\n";
  const std::string materials = "3\nAir 0.5\nWater 1.1\nBone 3\n";
  fuzz::WriteFile("Data.dat", std::to_string(mode.compression) + "\n" + slices + materials);
  if (mode.merged) {
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
  else {
    unsetenv("DICOM_MERGE_ZSLICES");
  }
  DicomHandler handler;
  handler.CheckFileFormat();
  if (handler.GetSlicesConverted() == static_cast<G4int>(mode.tables)) {
    CheckBinaryFileSize(handler, mode);
    CheckTextFileReadsBack(handler, mode);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("dicom_read");
  const fuzz::InWorkDirectory inWorkDirectory;
  fuzz::WriteFile("CT2Density.dat", "4\n-1000 0.0012\n0 1\n1000 1.6\n3000 2.8\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const fuzz::InWorkDirectory inWorkDirectory;
  fuzz::WriteFile(kSliceFile, data, size);
  try {
    if (ReadAlone())
      ConvertOnce(ModeOf(data, size));
  }
  catch (const DicomProcessEnd&) {
    // A file that can't be framed ends the process in a normal build: a
    // report, not a fault.
  }
  fuzz::RemoveFilesExcept({"CT2Density.dat"});
  return 0;
}
