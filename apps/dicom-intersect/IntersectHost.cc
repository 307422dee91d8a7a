#include "IntersectHost.hh"

const std::vector<ExitStatusMeaning<DicomIntersectExit>>& ExitStatusTable()
{
  static const std::vector<ExitStatusMeaning<DicomIntersectExit>> table = {
      {DicomIntersectExit::Success, "every command succeeded"},
      {DicomIntersectExit::UsageError, "wrong command line"},
      {DicomIntersectExit::PhantomUnusable, "the phantom file can't be read or used"},
      {DicomIntersectExit::PlacementFailed, "a --place solid could not be made"},
      {DicomIntersectExit::MacroUnreadable, "the macro file can't be read"},
      {DicomIntersectExit::CommandFailed, "a command was unknown, refused or failed"},
      {DicomIntersectExit::SubPhantomNotWritten,
       "a sub-phantom file (phantom.tvoxp, or its --output name) could not be written: the "
       "earlier file is left as it was"},
      {DicomIntersectExit::StructureUnusable,
       "--structure: the structure set can't be read or used with the phantom, or holds no such "
       "ROI"}};
  return table;
}
