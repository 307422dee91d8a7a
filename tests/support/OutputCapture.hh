// Captures what G4cout and G4cerr receive while the object lives.
#ifndef OUTPUTCAPTURE_HH
#define OUTPUTCAPTURE_HH

#include <sstream>
#include <streambuf>
#include <string>

#include "G4ios.hh"

class OutputCapture
{
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }
  void Clear();

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

#endif
