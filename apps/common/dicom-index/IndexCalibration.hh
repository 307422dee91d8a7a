// The "CT2Density.dat" that the index writes beside "Data.dat" when the
// folder has none: a shipped HU-to-density curve (data/calibration/NAME.dat,
// installed in share/DicomPhantom/calibration) or a file of the user's,
// either one taken only when the library's calibration reader finds it
// usable. An existing "CT2Density.dat" is a scanner's own curve and is
// never replaced.
#ifndef INDEXCALIBRATION_HH
#define INDEXCALIBRATION_HH

#include <optional>
#include <string>
#include <vector>

#include "calibration/DicomDensityCalibration.hh"

// The curve written when no other is asked for.
constexpr const char* kDefaultCurveName = "schneider1996";

// The folder of the shipped curves: share/DicomPhantom/calibration beside
// the bin/ folder of the running program, in the build tree as installed.
std::string ShippedCurveFolder();

// The names of the shipped curves (their file names without ".dat"), sorted.
std::vector<std::string> ShippedCurveNames();
// The same names separated by ", " ("none in FOLDER" without any).
std::string ShippedCurveList();

struct IndexCalibration
{
  bool keep = false;   // the folder's own CT2Density.dat stays as it is
  std::string text;    // otherwise what is written, byte for byte the source
  std::string source;  // "shipped curve NAME", or "file FILE" (FILE as given)
};

// What the index does about the calibration of `folder` for the choice of
// --calibration (NAME, FILE, or empty for the default curve). A FILE is a
// path that names an existing file; anything else is a curve name. Reports a
// curve or file it can't take with a G4Exception (origin "WriteSeriesIndex",
// FatalErrorInArgument) and returns nothing. A choice made while the folder
// has its own CT2Density.dat is noted in `warnings`: that file is kept.
std::optional<IndexCalibration> ChooseCalibration(const std::string& folder,
                                                  const std::string& shownFolder,
                                                  const std::string& choice,
                                                  std::vector<std::string>& warnings);

// The calibration the folder's conversion will read: "<folder>/CT2Density.dat"
// when it is kept, the text to be written otherwise. Empty when the file
// can't be opened or is unusable, `why` then saying so (the reader's own
// warning, naming the line, is reported as the converter reports it).
std::optional<DicomDensityCalibration> ReadChosenCalibration(const std::string& folder,
                                                             const IndexCalibration& chosen,
                                                             std::string& why);

#endif
