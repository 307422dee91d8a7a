// The command-line options that shape an index, read in one place for the
// two tools that take them: dicom-index, and dicom-convert with --index.
//   --series UID, --link, --compression C, --materials FILE,
//   --calibration NAME|FILE, --tissue-materials, --density-tolerance D,
//   --force
// A tool hands each of them (with the next argument, for those that take a
// value) to Apply, which says what is wrong with a value, and asks Problem
// what is wrong with the options taken together once the line is read.
#ifndef INDEXCOMMANDLINE_HH
#define INDEXCOMMANDLINE_HH

#include <string>
#include <vector>

#include "SeriesIndex.hh"

class IndexCommandLine
{
 public:
  // Whether `argument` is an index option, and whether it takes the next
  // argument as its value.
  static bool Names(const std::string& argument);
  static bool TakesValue(const std::string& argument);
  // The usage error of an option that takes a value given none.
  static std::string MissingValue(const std::string& argument);

  // Applies an index option (`value` is the next argument for one that
  // takes a value); the usage error, empty when the option is good.
  std::string Apply(const std::string& argument, const std::string& value = "");
  // What is wrong with the options taken together (--materials with
  // --tissue-materials, --density-tolerance without it); empty when nothing.
  std::string Problem() const;

  const IndexOptions& Options() const { return options; }
  // The index options given, in command-line order.
  const std::vector<std::string>& Given() const { return given; }

 private:
  std::string ApplyValue(const std::string& argument, const std::string& value);

  IndexOptions options;
  std::vector<std::string> given;
};

#endif
