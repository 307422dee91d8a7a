// Numbers read from text (DICOM decimal and integer strings, the words of
// "Data.dat"), independent of the locale. A text that is not a number reads
// as 0, as the converter has always taken it.
#ifndef DicomNumberParsing_h
#define DicomNumberParsing_h 1

#include "globals.hh"

namespace DicomNumberParsing
{
const char* SkipWhiteSpace(const char* text);

// The longest prefix of the text (after white space and a '+') that is a
// decimal floating-point number; 0 when there is none.
G4double ParseDecimal(const char* text);

// A base-10 integer: white space, a sign, then digits up to the first other
// character (so a fraction is dropped); 0 without digits. Values beyond the
// 32-bit range are clamped to it.
G4int ParseInteger(const char* text);
}  // namespace DicomNumberParsing

#endif
