// DicomHandler converts a series of DICOM CT slices into voxel phantom files.
//
// The driver file "Data.dat" gives the compression factor (pixels per voxel
// side), the number of slices, one slice name per line (the DICOM file is
// the name followed by ".dcm") and the material section: a count, then pairs
// of material name and upper density bound. "CT2Density.dat" gives the
// CT-number to density calibration: a count, then pairs of CT number and
// density; the constructor loads it.
//
// Each slice is walked element by element (implicit VR little-endian,
// explicit VR little- and big-endian, and bare data sets), its pixels are
// rescaled to CT numbers, and every voxel gets a density (piecewise-linear in
// the calibration) and a material index (the number of bounds at or below
// its density). Per slice a run writes "<name>.tvox" (text) and "<name>.tvoxb"
// (binary); merged, it stacks all slices into "ALL.tvox" and "ALL.tvoxb".
//
// Two entry points run the conversion. Convert() takes its folder, output
// mode, compression, log stream and progress callback as options and returns
// what the run did (DicomConversionReport); it never ends the process. CheckFileFormat() is
// the run as hosts have always had it: in the current directory, merged when
// the environment variable DICOM_MERGE_ZSLICES is "1", and ending the process
// when "Data.dat" is missing (status 1) or a slice's elements can't be framed
// (status -10).
//
// The per-step members are public so that a host (or a test) can drive the
// reading, the calibration and the writers one at a time.
#ifndef DicomHandler_h
#define DicomHandler_h 1

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DicomByteOrder.hh"
#include "DicomConversion.hh"
#include "DicomPhantomExport.hh"
#include "DicomPixelTable.hh"
#include "globals.hh"

class DicomConverter;
class DicomPhantomZSliceHeader;

class DICOM_PHANTOM_API DicomHandler
{
 public:
  // One slice's image (DicomPixelTable.hh), under the name hosts know.
  using PixelTable = DicomPixelTable;

  DicomHandler();
  ~DicomHandler();
  DicomHandler(const DicomHandler&) = delete;
  DicomHandler& operator=(const DicomHandler&) = delete;

  // The conversion run driven by "Data.dat", with the calibration of the
  // folder's "CT2Density.dat".
  static DicomConversionReport Convert(const DicomConversionOptions& options);
  // The conversion run driven by "Data.dat" of the current directory. Every
  // run starts as a new handler would: the calibration is loaded again from
  // the current directory, and nothing of an earlier run or step (material
  // section, slice attributes, pixel tables) carries over; only the run
  // statistics add up. The process ends where the report of the run says so
  // (see the top of this file).
  void CheckFileFormat();

  // --- DICOM reading ---
  // Reads one slice file from its first byte up to and including the pixels.
  // Returns false when the slice must be skipped (a report was made): no
  // pixel table is left then. Among those are a Modality other than CT
  // (unless the run converts any), pixels wider than 16 bits and no Pixel
  // Spacing. The slice's Z is its Image Position along the slice normal,
  // Slice Location where the two agree. The name is used in reports only. A
  // file whose elements can't be framed ends the process (status -10). A
  // folder or a device is refused unread; a pipe is read as it streams.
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
  // Loads "CT2Density.dat"; a table the run can't trust is warned about,
  // naming the line, kept as read and given as unusable in the run's report.
  void ReadPixel2Density();
  G4float Pixel2density(G4int pixel) const;

  // --- Density to material mapping ---
  // Adds the material section read from the stream; a section refused (a
  // count or bound that is no number, two materials with one bound) is
  // reported and adds nothing.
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
  short GetCompression() const;
  // The slice count of the last "Data.dat" read; a run's report gives the
  // slices it listed, frames of multi-frame files included.
  [[deprecated("use DicomConversionReport::slicesListed")]] G4int GetSliceCount() const;
  short GetRows() const;
  short GetColumns() const;
  short GetBitsAllocated() const;
  G4double GetPixelSpacingX() const;
  G4double GetPixelSpacingY() const;
  G4double GetSliceThickness() const;
  G4double GetSliceLocation() const;
  G4int GetRescaleIntercept() const;
  G4int GetRescaleSlope() const;
  G4bool IsLittleEndian() const;
  G4bool IsImplicitVR() const;
  G4bool IsMergeZSlices() const;
  const PixelTable* GetPixelTable() const;
  const std::map<G4float, G4String>& GetMaterialBounds() const;
  G4int GetCalibrationPoints() const;

  // --- Run statistics ---
  // Slices whose phantom data were written (per slice, or into the merged files).
  G4int GetSlicesConverted() const;
  // Voxels written to the text phantom files of the run.
  G4long GetVoxelsWritten() const;
  // Phantom files created (text and binary).
  G4int GetFilesWritten() const;

 private:
  // The calibration, the materials, the slice being read, the merge stack,
  // the phantom-file writer and the counts (src/convert/DicomConverter.hh).
  std::unique_ptr<DicomConverter> converter;
};

template <class Type>
Type DicomHandler::Decode(const char* bytes, G4bool little)
{
  return DicomByteOrder::Decode<Type>(bytes, little);
}

template <class Type>
void DicomHandler::GetValue(const char* bytes, Type& value) const
{
  value = Decode<Type>(bytes, IsLittleEndian());
}

#endif
