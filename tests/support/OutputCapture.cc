#include "OutputCapture.hh"

OutputCapture::OutputCapture()
    : oldOut_(G4cout.rdbuf(out_.rdbuf())), oldErr_(G4cerr.rdbuf(err_.rdbuf()))
{
}

OutputCapture::~OutputCapture()
{
  G4cout.rdbuf(oldOut_);
  G4cerr.rdbuf(oldErr_);
}

void OutputCapture::Clear()
{
  out_.str("");
  err_.str("");
}
