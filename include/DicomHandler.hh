#ifndef DicomHandler_h
#define DicomHandler_h 1
#include "globals.hh"
class DicomHandler
{
 public:
  DicomHandler();
  ~DicomHandler();
  void CheckFileFormat();
};
#endif
