// Ending the process, as the converter does when "Data.dat" is missing or a
// DICOM file can't be framed. Fuzzing builds (FUZZING_BUILD_MODE_UNSAFE_FOR_-
// PRODUCTION, the macro that fuzzing builds conventionally define) throw
// DicomProcessEnd instead, so that the fuzzer records the ending and goes on
// with its next input; the destructors of the frames left behind still run.
#ifndef DicomProcessEnd_h
#define DicomProcessEnd_h 1

#include <cstdlib>

struct DicomProcessEnd
{
  int status;
};

[[noreturn]] inline void EndDicomProcess(int status)
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  throw DicomProcessEnd{status};
#else
  std::exit(status);
#endif
}

#endif
