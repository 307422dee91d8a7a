// How a slice's pixels hold their values, from the Image Pixel attributes.
//
// A pixel is read in 8 bits when Bits Allocated is 8 and in 16 bits
// otherwise (a width other than 8 or 16 is warned about among the slice
// checks). Its value is the Bits Stored bits ending at High Bit: only High
// Bit = Bits Stored - 1 is read (the stored bits are the lowest ones, as in
// every CT image), and the bits above them are masked away. Pixel
// Representation 1 makes them two's complement, 0 an unsigned number.
//
// Pixel Padding Value (0028,0120), with Pixel Padding Range Limit
// (0028,0121) when given, marks the pixels outside the field of view: those
// whose bits read lie between the two (inclusive), compared before the
// stored bits are taken, as the attributes have the pixels' representation
// and may lie outside the stored bits' range (0xF830, -2000, in a 12-bit
// unsigned image).
//
// Attributes the file lacks: Bits Stored is then every bit read, High Bit
// the highest of Bits Stored, and Pixel Representation what the converter
// has always taken, unsigned for 8-bit pixels and signed for 16-bit ones.
// Each slice's format comes from its own file, not from the slice before.
//
// Refused, naming the attribute and its value: Bits Stored of 0 or above the
// bits read, High Bit other than Bits Stored - 1, Pixel Representation other
// than 0 or 1, Samples per Pixel other than 1 or a Photometric
// Interpretation other than MONOCHROME1 or MONOCHROME2 (a colour image holds
// no CT numbers), Rows or Columns of 0 (an image of no voxels), and Rows or
// Columns above 32767, which the converter's image size does not hold.
#ifndef DicomPixelFormat_h
#define DicomPixelFormat_h 1

#include "dicom/DicomPixelDecoding.hh"
#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

namespace DicomPixelFormat
{
// The bits read per pixel for a Bits Allocated: 8 or 16.
G4int BitsRead(G4int bitsAllocated);

// The sample of a format that Fault finds nothing wrong with.
DicomPixelDecoding::Sample SampleOf(const DicomSliceAttributes& attributes, G4int bitsAllocated);

// What makes the image one the converter can't read: the report's code and
// a text naming the attribute and its value (code null, text empty, when
// there is nothing). `bitsAllocated` is the one the slice is read with.
struct Fault
{
  const char* code;
  G4String text;
};
Fault FaultOf(const DicomSliceAttributes& attributes, G4int bitsAllocated);
}  // namespace DicomPixelFormat

#endif
