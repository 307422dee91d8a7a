// DicomHandler converts a series of DICOM CT slices into voxel phantom files.
//
// The driver file "Data.dat" in the working directory gives the compression
// factor (pixels per voxel side), the number of slices, one slice name per
// line (the DICOM file is the name followed by ".dcm") and the material
// section: a count, then pairs of material name and upper density bound.
// "CT2Density.dat" gives the CT-number to density calibration: a count, then
// pairs of CT number and density; the constructor loads it.
//
// CheckFileFormat() runs the conversion. Each slice is walked element by
// element (implicit VR little-endian, explicit VR little- and big-endian, and
// bare data sets), its pixels are rescaled to CT numbers, and every voxel
// gets a density (piecewise-linear in the calibration) and a material index
// (the number of bounds at or below its density). Per slice it writes
// "<name>.tvox" (text) and "<name>.tvoxb" (binary); with the environment
// variable DICOM_MERGE_ZSLICES set to "1" it stacks all slices into
// "ALL.tvox" and "ALL.tvoxb" instead.
//
// The per-step members are public so that a host (or a test) can drive the
// reading, the calibration and the writers one at a time.
#ifndef DicomHandler_h
#define DicomHandler_h 1

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

#include "globals.hh"

class DicomDensityCalibration;
class DicomMaterialBounds;
class DicomPhantomZSliceHeader;
class DicomPixelReader;
class DicomVoxelWriter;
struct DicomPhantomHead;
struct DicomSliceAttributes;
struct DicomSliceGrid;

class DicomHandler
{
 public:
  // One slice's image: rows of CT numbers, row 0 first, entry [r][c] the
  // (r * columns + c)-th pixel of the Pixel Data. The values are stored in one
  // block; the row pointers are what the voxel writers take.
  class PixelTable
  {
   public:
    // A table of zeros.
    PixelTable(G4int rows, G4int columns);
    // A table over storage of rows x columns values that the caller keeps
    // for as long as the table lives; the values are left as they are.
    PixelTable(G4int rows, G4int columns, G4int* storage);
    PixelTable(const PixelTable&) = delete;
    PixelTable& operator=(const PixelTable&) = delete;

    G4int GetRows() const { return nRows; }
    G4int GetColumns() const { return nColumns; }
    G4int* operator[](G4int row) { return rowPointers[static_cast<std::size_t>(row)]; }
    const G4int* operator[](G4int row) const { return rowPointers[static_cast<std::size_t>(row)]; }
    const G4int* const* RowPointers() const { return rowPointers.data(); }

    // The lowest and highest value the table holds, when its filler has said
    // so (the converter does for every table it reads); lowest > highest for
    // an empty table.
    G4bool HasValueRange() const { return rangeKnown; }
    G4int GetLowestValue() const { return lowest; }
    G4int GetHighestValue() const { return highest; }
    void SetValueRange(G4int lowestValue, G4int highestValue);

   private:
    G4int nRows;
    G4int nColumns;
    std::vector<G4int> ownValues;  // the storage of a table of zeros
    std::vector<G4int*> rowPointers;
    G4bool rangeKnown = false;
    G4int lowest = 1;
    G4int highest = 0;
  };

  DicomHandler();
  ~DicomHandler();
  DicomHandler(const DicomHandler&) = delete;
  DicomHandler& operator=(const DicomHandler&) = delete;

  // The conversion run driven by "Data.dat".
  void CheckFileFormat();

  // --- DICOM reading ---
  // Reads one slice file from its first byte up to and including the pixels.
  // Returns false when the slice must be skipped (a report was made): no
  // pixel table is left then. The name is used in reports only.
  G4bool ReadFile(FILE* dicom, const G4String& fileName = "DICOM file");
  // Keeps the attributes the conversion needs from one element's value.
  void GetInformation(const unsigned int& tag, const char* value);
  // Reads rows x columns pixels from the current position into a new pixel
  // table, rescaled to CT numbers. Returns 1 when every pixel was read.
  G4int ReadData(FILE* dicom);
  // Skip the content of a sequence of defined length, of a sequence of
  // undefined length (up to and including its Sequence Delimitation), and of
  // an item of undefined length (up to and including its Item Delimitation).
  // They frame elements as the data set being read does; each returns 1 on
  // success and 0 when the file ends or its framing is broken.
  G4int read_defined_nested(FILE* nested, G4int nBytes);
  G4int read_undefined_nested(FILE* nested);
  G4int read_undefined_item(FILE* nested);
  // Decodes the integer that starts at bytes in the byte order of the file
  // being read; the type of value gives the width.
  template <class Type>
  void GetValue(const char* bytes, Type& value) const;
  // The same decoding in a given byte order (the file meta information is
  // little-endian whatever the data set uses).
  template <class Type>
  static Type Decode(const char* bytes, G4bool little);

  // --- CT-number to density calibration ---
  void ReadPixel2Density();
  G4float Pixel2density(G4int pixel) const;

  // --- Density to material mapping ---
  void ReadMaterialIndices(std::istream& finData);
  unsigned int GetMaterialIndex(G4float density) const;

  // --- Phantom files ---
  void WriteTextZSlice(const char* sliceName);
  void WriteBinZSlice(const char* sliceName);
  void WriteTextAllSlices(const DicomPhantomZSliceHeader* dcmPZSH);
  void WriteBinAllSlices(const DicomPhantomZSliceHeader* dcmPZSH);
  // The voxel blocks of one pixel table of the current rows x columns,
  // averaged over compression x compression pixel blocks.
  void WriteTextZSliceMaterialIndices(std::ostream& fout, const G4int* const* pixels);
  void WriteTextZSliceDensities(std::ostream& fout, const G4int* const* pixels);
  void WriteBinZSliceMaterialIndices(FILE* fout, const G4int* const* pixels);
  void WriteBinZSliceDensities(FILE* fout, const G4int* const* pixels);

  // --- State of the slice last read ---
  short GetCompression() const { return compression; }
  G4int GetSliceCount() const { return sliceCount; }
  short GetRows() const { return rows; }
  short GetColumns() const { return columns; }
  short GetBitsAllocated() const { return bitsAllocated; }
  G4double GetPixelSpacingX() const { return pixelSpacingX; }
  G4double GetPixelSpacingY() const { return pixelSpacingY; }
  G4double GetSliceThickness() const { return sliceThickness; }
  G4double GetSliceLocation() const { return sliceLocation; }
  G4int GetRescaleIntercept() const { return rescaleIntercept; }
  G4int GetRescaleSlope() const { return rescaleSlope; }
  G4bool IsLittleEndian() const { return littleEndian; }
  G4bool IsImplicitVR() const { return implicitVR; }
  G4bool IsMergeZSlices() const { return mergeZSlices; }
  const PixelTable* GetPixelTable() const { return pixelTable.get(); }
  const std::map<G4float, G4String>& GetMaterialBounds() const;
  G4int GetCalibrationPoints() const;

  // --- Run statistics ---
  // Slices whose phantom data were written (per slice, or into the merged files).
  G4int GetSlicesConverted() const { return slicesConverted; }
  // Voxels written to the text phantom files of the run.
  G4long GetVoxelsWritten() const { return voxelsWritten; }
  // Phantom files created (text and binary).
  G4int GetFilesWritten() const { return filesWritten; }

 private:
  // Run steps.
  G4bool ReadDriverFileFirstPass();
  G4bool ReadDriverNumbers(FILE* driver);
  G4bool CheckCompression();
  void ConvertSlices(FILE* driver);
  void ConvertOneSlice(const G4String& sliceName, DicomPhantomZSliceHeader& merged);
  DicomPhantomZSliceHeader BuildSliceHeader() const;
  void KeepSliceForMerge(const G4String& sliceName, DicomPhantomZSliceHeader& merged);
  void WriteMergedFiles(const DicomPhantomZSliceHeader& merged);

  // Reading: the attributes a slice file holds replace the kept ones.
  void Keep(const DicomSliceAttributes& attributes);

  // Calibration and materials.
  std::vector<G4String> MaterialNames() const;
  void ForgetVoxelValues();

  // Phantom files: what the voxel writer and the heads are given.
  DicomSliceGrid Grid() const;
  DicomPhantomHead SliceHead(G4bool binary) const;
  // The two files of a run, the slice's or the merged ones, with their heads.
  void WriteZSliceFiles(const char* sliceName);
  void WriteAllSlicesFiles(const DicomPhantomZSliceHeader& merged);
  G4bool CanWrite(const char* origin, G4bool needsTable) const;
  // Creates the text phantom file, says so, hands its stream to
  // write(stream) for the head and the blocks, and counts the file when all
  // of it was written.
  template <class Write>
  void WriteTextFile(const G4String& fileName, std::size_t tables, Write write);
  void CountTextFile(const std::ostream& fout, std::size_t tables);
  FILE* CreateBinaryFile(const G4String& fileName, const char* origin);

  // Fields of the converter, in this order.
  short compression;
  G4int sliceCount;
  short rows;
  short columns;
  short bitsAllocated;
  G4int largestPixelValue;
  G4int smallestPixelValue;
  G4double pixelSpacingX;
  G4double pixelSpacingY;
  G4double sliceThickness;
  G4double sliceLocation;
  G4int rescaleIntercept;
  G4int rescaleSlope;
  G4bool littleEndian;
  G4bool implicitVR;
  short pixelRepresentation;
  std::vector<std::unique_ptr<PixelTable>> sliceTables;
  std::unique_ptr<PixelTable> pixelTable;
  G4bool mergeZSlices;
  // The collaborators: the calibration and the material bounds, the voxel
  // writer that forms the phantom blocks from them, and the pixel reader
  // (whose memory holds the pixel tables' values).
  std::unique_ptr<DicomDensityCalibration> calibration;
  std::unique_ptr<DicomMaterialBounds> materials;
  std::unique_ptr<DicomVoxelWriter> voxelWriter;
  std::unique_ptr<DicomPixelReader> pixelReader;

  // The rescale as decimal values: used when the slope is not a whole number,
  // so that a slope such as 0.5 is not truncated to 0.
  G4double rescaleInterceptValue;
  G4double rescaleSlopeValue;
  // State of the file being read, for its reports.
  G4String currentFileName;
  // Run statistics.
  G4int slicesConverted;
  G4long voxelsWritten;
  G4int filesWritten;
};

template <class Type>
Type DicomHandler::Decode(const char* bytes, G4bool little)
{
  static_assert(std::is_integral<Type>::value, "DICOM numbers decode to integers");
  using Unsigned = std::make_unsigned_t<Type>;
  constexpr std::size_t width = sizeof(Type);
  Unsigned decoded = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t source = little ? i : width - 1 - i;
    const auto byte = static_cast<Unsigned>(static_cast<unsigned char>(bytes[source]));
    decoded = static_cast<Unsigned>(decoded | static_cast<Unsigned>(byte << (8 * i)));
  }
  return static_cast<Type>(decoded);
}

template <class Type>
void DicomHandler::GetValue(const char* bytes, Type& value) const
{
  value = Decode<Type>(bytes, littleEndian);
}

#endif
