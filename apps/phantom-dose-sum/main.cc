// phantom-dose-sum: the dose grids of batches of one simulation (each an RT
// Dose, with its uncertainty beside it) summed into one RT Dose, the
// uncertainties combined, and optionally the sum as a volume file.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "DicomRTDose.hh"
#include "G4ios.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolInputFiles.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"

namespace
{
// Turns a command line into a list of batch files and output names, reads each batch's dose grid,
// then writes and reports their sum. ParseArguments fills one Arguments value and ends in
// CheckOutputs, so RunTool starts reading with a complete command line whose outputs replace no
// batch. The grids are held in memory together until SumDicomDoseGrids has run. A stage that fails
// returns its exit status and ends the run; the report is printed after the files are written.
const char* const kTool = "phantom-dose-sum";

struct Arguments
{
  std::vector<std::string> batches;
  std::string outputPath;
  std::string volumePath;
  // Set together with volumePath by --mha or --nii; a later one of these options replaces both.
  // Without a value no volume is written.
  std::optional<DicomVolumeFormat> volumeFormat;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool
      << " BATCH.dcm... [--list FILE] -o SUM.dcm [--mha SUM.mha | --nii SUM.nii[.gz]]\n"
      << "Sums the dose of the batches of one simulation (RT Doses on one grid and frame of\n"
      << "reference, as the batches of a Slurm job array write them) into one RT Dose: the\n"
      << "doses add up. Each batch's uncertainty is read from BATCH-uncertainty.dcm beside\n"
      << "it; when every batch has one they add in quadrature, otherwise the uncertainty of\n"
      << "the sum is estimated from the spread of the batches (two or more, of equal\n"
      << "histories). The uncertainty goes to SUM-uncertainty.dcm.\n"
      << "  --list FILE      also the batches named in FILE, one a line\n"
      << "  -o SUM.dcm       the RT Dose to write (with the CT's study and frame of reference)\n"
      << "  --mha, --nii F   the summed dose also as a volume file (Gy, 32-bit floats)\n"
      << "Exit status: 0 written, " << ExitCode(PhantomDoseSumExit::UsageError) << " usage error, "
      << ExitCode(PhantomDoseSumExit::UnreadableDose) << " a batch can't be read, "
      << ExitCode(PhantomDoseSumExit::GridsDiffer) << " batches on different grids, "
      << ExitCode(PhantomDoseSumExit::DoseNotWritten) << " sum not written.\n";
}

// Appends to the batches already named, so files from lists and from the command line keep the
// order in which they were given.
bool ReadList(const std::string& path, std::vector<std::string>& batches)
{
  std::ifstream in(path);
  if (!in) {
    return ReportUsageError(kTool, "can't read the list " + path);
  }
  for (std::string line; std::getline(in, line);) {
    // An empty line names no file, so a blank last line adds no batch; other lines are taken
    // whole, spaces included.
    if (!line.empty()) {
      batches.push_back(line);
    }
  }
  return true;
}

// Runs after the whole command line is parsed, so batches may be named before or after -o.
bool CheckOutputs(const Arguments& arguments)
{
  if (arguments.batches.empty()) {
    return ReportUsageError(kTool, "no batch given");
  }
  if (arguments.outputPath.empty()) {
    return ReportUsageError(kTool, "no -o SUM.dcm given");
  }
  InputFiles inputs;
  // A batch's uncertainty is an input too, so both names are protected: with batch a.dcm, -o
  // a-uncertainty.dcm is refused just as -o a.dcm is.
  for (const std::string& batch : arguments.batches) {
    inputs.Add(batch, "a batch");
    inputs.Add(DicomRTDoseUncertaintyPath(batch), "a batch's uncertainty");
  }
  for (const std::string& output :
       {arguments.outputPath, DicomRTDoseUncertaintyPath(arguments.outputPath),
        arguments.volumePath}) {
    // The volume path is empty when no volume was asked for, and an empty name is not looked up.
    const std::optional<InputFile> replaced =
        output.empty() ? std::nullopt : inputs.NamedBy(output);
    if (replaced) {
      return ReportUsageError(kTool, "the sum " + ReplacedInputText(output, *replaced));
    }
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc && *argv[i + 1] != '\0';
    if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    }
    else if (argument == "-o" || argument == "--list" || argument == "--mha" ||
             argument == "--nii") {
      if (!hasValue) {
        return ReportUsageError(kTool, argument + " needs a file name");
      }
      // Moves past the value, which would otherwise be taken as a batch on the next turn.
      const std::string value = argv[++i];
      if (argument == "-o") {
        arguments.outputPath = value;
      }
      else if (argument == "--list") {
        if (!ReadList(value, arguments.batches)) {
          return false;
        }
      }
      else {
        // The length test comes first because size() - 3 would wrap round for a shorter name. For
        // sum.nii.gz, 10 characters, the comparison starts at 7 and finds .gz. The result matters
        // for --nii alone; --mha gives MetaImage whatever the ending.
        const bool gz = value.size() > 3 && value.compare(value.size() - 3, 3, ".gz") == 0;
        arguments.volumePath = value;
        arguments.volumeFormat = argument == "--mha" ? DicomVolumeFormat::MetaImage
                                 : gz                ? DicomVolumeFormat::NiftiGz
                                                     : DicomVolumeFormat::Nifti;
      }
    }
    else if (!argument.empty() && argument[0] == '-') {
      return ReportUsageError(kTool, "unknown option " + argument);
    }
    else {
      arguments.batches.push_back(argument);
    }
  }
  // Help needs neither batches nor outputs, but a mistake found while parsing still comes before
  // it.
  return arguments.help || CheckOutputs(arguments);
}

std::ostream& Line()
{
  return G4cout << kTool << ": ";
}

void PrintSum(const DicomDoseGrid& sum, std::size_t batches)
{
  const std::optional<DicomDoseGrid::Maximum> maximum = sum.MaximumDose();
  const DicomVolumeGeometry& geometry = sum.Geometry();
  const std::size_t nx = geometry.voxels[0], ny = geometry.voxels[1];
  Line() << batches << " batches on " << nx << " x " << ny << " x " << geometry.voxels[2]
         << " voxels" << G4endl;
  Line() << "maximum dose " << maximum->dose << " Gy";
  if (sum.HasUncertainty()) {
    G4cout << " +- " << sum.Uncertainty()[maximum->offset] << " Gy";
  }
  // The offset counts x fastest, then y, then z: on a grid 4 wide and 3 high, offset 17 is 17 % 4
  // = 1, 17 / 4 % 3 = 1 and 17 / 12 = 1, so voxel 1,1,1.
  G4cout << " at voxel " << maximum->offset % nx << "," << maximum->offset / nx % ny << ","
         << maximum->offset / (nx * ny) << ", patient (" << maximum->centre[0] << ", "
         << maximum->centre[1] << ", " << maximum->centre[2] << ") mm" << G4endl;
}

int RunTool(int argc, char** argv)
{
  Arguments arguments;
  const bool commandLineGood = ParseArguments(argc, argv, arguments);
  if (const std::optional<int> status =
          StatusWithoutWork(commandLineGood, arguments.help, PrintUsage)) {
    return *status;
  }
  ToolExceptionHandler handler(kTool);
  std::vector<DicomDoseGrid> batches;
  for (const std::string& path : arguments.batches) {
    std::optional<DicomDoseGrid> batch = ReadDicomRTDose(path);
    // One unreadable batch ends the run before anything is summed or written, so a sum never
    // leaves out a batch that was named.
    if (!batch) {
      return ExitCode(PhantomDoseSumExit::UnreadableDose);
    }
    batches.push_back(std::move(*batch));
  }
  const std::optional<DicomDoseGrid> sum = SumDicomDoseGrids(batches);
  if (!sum) {
    return ExitCode(PhantomDoseSumExit::GridsDiffer);
  }
  DicomRTDoseOptions options;
  options.comment = "Sum of " + std::to_string(batches.size()) + " batches";
  // The volume is tried after the RT Dose has been written, and a failure of either gives the same
  // exit status.
  if (!WriteDicomRTDose(arguments.outputPath, *sum, options) ||
      (arguments.volumeFormat &&
       !WriteDicomDoseVolume(arguments.volumePath, *arguments.volumeFormat, *sum))) {
    return ExitCode(PhantomDoseSumExit::DoseNotWritten);
  }
  PrintSum(*sum, batches.size());
  Line() << "wrote " << arguments.outputPath
         << (sum->HasUncertainty() ? " and " + DicomRTDoseUncertaintyPath(arguments.outputPath)
                                   : std::string())
         << (arguments.volumeFormat ? " and " + arguments.volumePath : std::string()) << G4endl;
  return ExitCode(PhantomDoseSumExit::Success);
}
}  // namespace

int main(int argc, char** argv)
{
  InstallOutputCleanup();
  return RunWithMemoryGuard(kTool, ExitCode(PhantomDoseSumExit::UnreadableDose),
                            [argc, argv] { return RunTool(argc, argv); });
}
