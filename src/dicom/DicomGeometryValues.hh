// The geometry values a slice's file holds, judged before they size or
// place its voxels: a value no image can have would give phantom files that
// look whole but whose extents are "-0 0", "2 -2" or "1e+300 1e+300".
//
// - Pixel Spacing (both values) and Slice Thickness lie between
//   kSmallestSize and kLargestSize. The finest CT voxels (micro-CT) are a
//   few micrometres, the coarsest clinical ones a few millimetres; 1 um is
//   a million times Geant4's surface tolerance (1e-9 mm) and 1 m larger
//   than any patient, and within these bounds 32767 voxels still span a
//   finite single-precision extent that the binary heads can hold.
// - Slice Location and every coordinate of Image Position (Patient) lie
//   within kLargestCoordinate of the origin of the patient frame, which the
//   scanner sets near its isocentre or the table: no patient lies 10 m from
//   it. Below 10 m the 6 significant digits of the text heads still give Z
//   to 0.01 mm.
// - Image Orientation (Patient) is two unit vectors at a right angle, each
//   length within kOrientationTolerance of 1 and their dot product within
//   it of 0: scanners write the cosines with rounding noise of about 1e-6,
//   and a right angle off by 1e-3 (0.06 degrees) moves the far edge of a
//   512-pixel, 0.5 mm image by less than 0.3 mm, under a pixel.
// - A value that is present but not the numbers it must hold ("abc", "0.8\"
//   for Pixel Spacing, five cosines) is refused as well; so is a
//   Gantry/Detector Tilt that is not one number, which would otherwise
//   pass for an untilted gantry (a tilt that is a number is judged where
//   the slice is placed: DicomSlicePlacement), and a Number of Frames or
//   Spacing Between Slices that is not wholly one number ("2abc" is not 2).
//
// One rule for the converter (which refuses the slice) and dicom-index
// (which leaves the file out). Absent attributes are not judged here.
#ifndef DicomGeometryValues_h
#define DicomGeometryValues_h 1

#include "dicom/DicomSliceAttributes.hh"
#include "globals.hh"

namespace DicomGeometryValues
{
constexpr G4double kSmallestSize = 1e-3;      // mm
constexpr G4double kLargestSize = 1e3;        // mm
constexpr G4double kLargestCoordinate = 1e4;  // mm
constexpr G4double kOrientationTolerance = 1e-3;

// Why the geometry values of `attributes` can't be used, naming the first
// attribute at fault and its value ("its Pixel Spacing (0028,0030) is
// 0\0: ..."); empty when they can.
G4String Unusable(const DicomSliceAttributes& attributes);
}  // namespace DicomGeometryValues

#endif
