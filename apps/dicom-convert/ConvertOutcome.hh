// Whether the phantom of a conversion that ran to its end can be used by a
// Geant4 host, from the run's report: the problems that make it unfit, each
// with the exit status of its kind and the line that says what it is, and the
// status of the run. The summary line gives the counts; the status says
// whether the phantom can be used.
#ifndef CONVERTOUTCOME_HH
#define CONVERTOUTCOME_HH

#include <string>
#include <vector>

#include "DicomConversion.hh"
#include "ToolExitStatus.hh"

struct RunProblem
{
  DicomConvertExit status;
  std::string line;  // without the host's prefix
};

// The statuses of a finished run in the order of precedence, the first that
// applies being the run's: the cause that spoils the most comes first.
//   CalibrationUnusable  "CT2Density.dat" missing or unusable (every density is suspect);
//   OutputNotWritten     a phantom file not written (what is on disk is not this run's);
//   StructuresUnusable   --structures: a phantom file the overrides could not rewrite;
//   SlicesSkipped        a listed slice not converted (the phantom lacks it);
//   DensityOutsideCalibration, then MaterialPastSection: voxels a host can't use;
//   PreviewNotWritten    --preview: the phantom itself is good.
const std::vector<DicomConvertExit>& StatusPrecedence();

// The problems of the report, in the order of StatusPrecedence. A kind may
// give several lines (one per file not written). The files are named by
// their names in `directory`.
std::vector<RunProblem> ProblemsOf(const std::string& directory,
                                   const DicomConversionReport& report);

// The problems in the order of StatusPrecedence, those of one kind in the
// order given.
std::vector<RunProblem> InPrecedence(std::vector<RunProblem> problems);

// The status of the first problem; without one, PreviewNotWritten when a
// preview failed, else Success.
DicomConvertExit StatusOf(const std::vector<RunProblem>& problems, bool previewFailed);

#endif
