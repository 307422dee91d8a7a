// Writes a preview image: PNG (through libpng), or binary PPM when the file
// name ends in ".ppm" (handy for tools that read raw pixels).
#ifndef IMAGEFILE_HH
#define IMAGEFILE_HH

#include <string>

#include "RgbImage.hh"

// Returns false after a G4Exception report (FatalException, origin
// "WriteImageFile") naming the file and the reason.
bool WriteImageFile(const RgbImage& image, const std::string& path);
// The same, the report naming the file `fileName`.
bool WriteImageFile(const RgbImage& image, const std::string& path, const std::string& fileName);

#endif
