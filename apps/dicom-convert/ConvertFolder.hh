// DIR as dicom-convert works on it, without entering it: whether it can be
// worked in, its name as the --verbose line gives it, and the names of the
// run's files in it (the names the tool has always printed, from the time it
// worked inside DIR).
#ifndef CONVERTFOLDER_HH
#define CONVERTFOLDER_HH

#include <string>
#include <system_error>

// Why the folder can't be worked in, as changing into it would fail: it does
// not exist, is not a directory, or may not be searched. Empty when it can.
std::error_code FolderError(const std::string& directory);

// The folder's absolute name with its links resolved, as the working
// directory inside it is named; the folder as given if that can't be had.
std::string AbsoluteFolderName(const std::string& directory);

// The name in the folder of a file the converter wrote there (the report
// gives it as the folder's path joined with that name).
std::string NameInFolder(const std::string& directory, const std::string& path);

#endif
