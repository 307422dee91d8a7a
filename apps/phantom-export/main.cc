// phantom-export: a phantom's densities, materials, CT numbers or one
// structure's voxels as a volume file (MetaImage or NIfTI) in the DICOM
// patient frame, so that a viewer or registration tool overlays it on the CT
// it was made from.
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "DicomDoseGrid.hh"
#include "DicomStructureSet.hh"
#include "DicomVolumeFile.hh"
#include "DicomVoxelPhantom.hh"
#include "ExportQuantity.hh"
#include "G4ios.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolInputFiles.hh"
#include "ToolMemoryGuard.hh"
#include "ToolSignals.hh"
#include "driver/DicomCalibrationFile.hh"
#include "io/DicomOutputFile.hh"

namespace
{
// Writes one quantity of a phantom as a volume file on the phantom's grid. ParseArguments collects
// the options and CheckArguments settles the format and refuses outputs that would replace the
// phantom's files. RunTool then reads the phantom, builds the chosen ExportVolume, directly or
// through CtOf or StructureOf, and writes it with the phantom's geometry. The phantom has to stay
// alive until the write, because density and material volumes refer to its arrays. Materials get a
// second file with their names.
const char* const kTool = "phantom-export";
const char* const kStructurePrefix = "structure:";
// Takes the place of the format's ending: organs.nii.gz gets organs.materials.txt beside it.
const char* const kNamesEnding = ".materials.txt";

// The switch in RunTool has one case for each value and no default, and the volume is used right
// after it, so a new value needs a case there as well as a word in ParseQuantity.
enum class Quantity
{
  Density,
  Material,
  Ct,
  Structure
};

struct Arguments
{
  std::string phantomPath;
  std::string outputPath;
  std::optional<Quantity> quantity;
  // Filled for Quantity::Structure, with the text after the prefix.
  std::string structureName;
  // Empty until --format is read or CheckArguments takes the format from OUT's ending; after a
  // successful check it has a value unless help was asked for.
  std::optional<DicomVolumeFormat> format;
  std::string structuresPath;
  std::string calibrationPath;  // empty: CT2Density.dat beside the phantom
  // Used for ct alone, for voxels without a single CT number and for those outside a sub-phantom's
  // solid.
  std::int32_t ctFill = -1024;
  bool help = false;
};

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool
      << " PHANTOM --quantity density|material|ct|structure:NAME [--format mha|nii|nii.gz]\n"
      << "       -o OUT [--structures RTSTRUCT.dcm] [--calibration CT2Density.dat] [--ct-fill N]\n"
      << "Writes a volume on the phantom's voxels in the DICOM patient frame of its series\n"
      << "(the sidecar NAME.json beside the phantom: origin at the first voxel centre,\n"
      << "voxel sizes, direction cosines), so that it overlays the original CT in a viewer.\n"
      << "PHANTOM is ALL.tvox, NAME.tvox, ALL.tvoxb, NAME.tvoxb, phantom.tvoxp or a folder of\n"
      << "per-slice files. Without a sidecar the volume is written in the phantom frame,\n"
      << "with a warning.\n"
      << "  --quantity density    densities (32-bit floats, g/cm3)\n"
      << "  --quantity material   material indices (16-bit; 65535 outside a sub-phantom's\n"
      << "                        solid), the names in OUT's stem + " << kNamesEnding << "\n"
      << "  --quantity ct         CT numbers (32-bit integers) recomputed from the densities\n"
      << "                        through the calibration, where it gives a density to one\n"
      << "                        CT number only; the other voxels (a flat part of the curve,\n"
      << "                        such as air below -1000, density -1) take --ct-fill\n"
      << "                        (default -1024), and how many they are is printed\n"
      << "  --quantity structure:NAME\n"
      << "                        1 in the voxels of the ROI NAME of --structures, 0 elsewhere\n"
      << "  --format F            mha (MetaImage), nii or nii.gz (NIfTI-1); by default the\n"
      << "                        ending of OUT\n"
      << "  --calibration FILE    the calibration for ct (default: CT2Density.dat beside the\n"
      << "                        phantom)\n"
      << "  -o OUT                the volume file to write; it must not be a file of the\n"
      << "                        phantom's series\n"
      << "Exit status: 0 success, " << ExitCode(PhantomExportExit::UsageError) << " usage error, "
      << ExitCode(PhantomExportExit::UnreadablePhantom) << " unreadable phantom, "
      << ExitCode(PhantomExportExit::CalibrationUnusable) << " no usable calibration, "
      << ExitCode(PhantomExportExit::StructureUnusable) << " no such structure or unusable set, "
      << ExitCode(PhantomExportExit::VolumeNotWritten) << " volume not written.\n";
}

// The length is compared first because the subtraction would wrap round for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& ending)
{
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Finds the format from the ending, case included, so OUT.MHA names none. The order of the list
// does not matter: a name in .nii.gz does not end in .nii.
std::optional<DicomVolumeFormat> FormatOfName(const std::string& path)
{
  for (const DicomVolumeFormat format :
       {DicomVolumeFormat::NiftiGz, DicomVolumeFormat::Nifti, DicomVolumeFormat::MetaImage}) {
    if (EndsWith(path, DicomVolumeFormatEnding(format))) {
      return format;
    }
  }
  return std::nullopt;
}

// OUT without its format's ending.
std::string Stem(const std::string& path, DicomVolumeFormat format)
{
  // A name without the ending is kept whole: with --format nii, organs stays organs, while
  // organs.nii becomes organs.
  const std::string ending = DicomVolumeFormatEnding(format);
  return EndsWith(path, ending) ? path.substr(0, path.size() - ending.size()) : path;
}

bool ParseQuantity(const std::string& text, Arguments& arguments)
{
  const std::string prefix = kStructurePrefix;
  if (text == "density" || text == "material" || text == "ct") {
    arguments.quantity = text == "density"    ? Quantity::Density
                         : text == "material" ? Quantity::Material
                                              : Quantity::Ct;
    return true;
  }
  // rfind from position 0 can match at the start alone, so this asks whether the text begins with
  // the prefix. "structure:PTV 1" gives the name "PTV 1" from character 10 on; further colons
  // belong to the name, and "structure:" with nothing after it is refused.
  if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size()) {
    arguments.quantity = Quantity::Structure;
    arguments.structureName = text.substr(prefix.size());
    return true;
  }
  return ReportUsageError(
      kTool, "--quantity needs density, material, ct or structure:NAME, got '" + text + "'");
}

// The whole text must be one integer that fits 32 bits. "-1024" passes; "-1000.5" stops at the
// point and "+5" at the plus sign, so both fail. A failure may leave fill changed, as "12x" sets
// it to 12, so the caller has to give up.
bool ParseFill(const char* text, std::int32_t& fill)
{
  const char* end = text + std::strlen(text);
  const auto [next, error] = std::from_chars(text, end, fill);
  return error == std::errc() && next == end;
}

// Takes the arguments by reference because it also fills in the format, which the rest of the
// program dereferences without asking.
bool CheckArguments(Arguments& arguments)
{
  if (arguments.phantomPath.empty()) {
    return ReportUsageError(kTool, "no phantom given");
  }
  if (!arguments.quantity) {
    return ReportUsageError(kTool, "no --quantity given");
  }
  if (arguments.outputPath.empty()) {
    return ReportUsageError(kTool, "no -o OUT given");
  }
  const std::optional<DicomVolumeFormat> named = FormatOfName(arguments.outputPath);
  // An unknown ending is accepted when --format is given, and the file keeps the name as typed.
  // Neither one leaves nothing to choose by.
  if (!arguments.format && !named) {
    return ReportUsageError(kTool, "OUT " + arguments.outputPath +
                                       " ends in none of .mha, .nii, .nii.gz: give --format");
  }
  // Two answers must agree: organs.nii with --format nii.gz is refused, since readers that go by
  // the ending would misread the file.
  if (arguments.format && named && *arguments.format != *named) {
    return ReportUsageError(kTool, "OUT " + arguments.outputPath + " ends in another format's " +
                                       DicomVolumeFormatEnding(*named) + " than --format's");
  }
  arguments.format = arguments.format ? arguments.format : named;
  if (*arguments.quantity == Quantity::Structure && arguments.structuresPath.empty()) {
    return ReportUsageError(kTool, "structure:NAME needs --structures RTSTRUCT.dcm");
  }
  const InputFiles inputs = PhantomInputFiles(arguments.phantomPath);
  // The names file is checked for every quantity although just material writes it. Stem needs the
  // format settled above.
  for (const std::string& output :
       {arguments.outputPath, Stem(arguments.outputPath, *arguments.format) + kNamesEnding}) {
    if (const std::optional<InputFile> replaced = inputs.NamedBy(output)) {
      return ReportUsageError(kTool, "the volume " + ReplacedInputText(output, *replaced));
    }
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An empty value counts as missing, so an unset shell variable in quotes is reported as such.
    const bool hasValue = i + 1 < argc && *argv[i + 1] != '\0';
    if (argument == "--help" || argument == "-h") {
      arguments.help = true;
    }
    else if (argument == "--quantity") {
      if (!hasValue) {
        return ReportUsageError(kTool, "--quantity needs density, material, ct or structure:NAME");
      }
      if (!ParseQuantity(argv[++i], arguments)) {
        return false;
      }
    }
    else if (argument == "--format") {
      // A missing value and an unknown format name both end as an empty optional and share one
      // message. The empty optional also replaces an earlier --format, but parsing stops there.
      arguments.format = hasValue ? DicomVolumeFormatNamed(argv[++i]) : std::nullopt;
      if (!arguments.format) {
        return ReportUsageError(kTool, "--format needs mha, nii or nii.gz");
      }
    }
    else if (argument == "-o" || argument == "--structures" || argument == "--calibration") {
      if (!hasValue) {
        return ReportUsageError(kTool, argument + " needs a file name");
      }
      // Picks the member to fill; the value is then consumed by the ++i below, so it is not taken
      // as the phantom on the next turn.
      std::string& path = argument == "-o"             ? arguments.outputPath
                          : argument == "--structures" ? arguments.structuresPath
                                                       : arguments.calibrationPath;
      path = argv[++i];
    }
    else if (argument == "--ct-fill") {
      // The order matters: ++i is evaluated when a value is known to follow, so the index stays
      // within argv.
      if (!hasValue || !ParseFill(argv[++i], arguments.ctFill)) {
        return ReportUsageError(kTool, "--ct-fill needs a whole CT number");
      }
    }
    else if (!TakeOperand(kTool, argument, arguments.phantomPath, "phantom")) {
      return false;
    }
  }
  // Help skips the checks for completeness, but a mistake found in the loop has already ended the
  // parse.
  return arguments.help || CheckArguments(arguments);
}

std::ostream& Line()
{
  return G4cout << kTool << ": ";
}

// The folder the phantom lies in (the phantom itself when it is a folder).
std::string PhantomFolder(const std::string& phantomPath)
{
  // With an error code the query answers false for a path that can't be examined and does not
  // throw; such a path is then treated as a file name.
  std::error_code error;
  if (std::filesystem::is_directory(phantomPath, error)) {
    return phantomPath;
  }
  const std::string folder = std::filesystem::path(phantomPath).parent_path().string();
  // A bare name such as ALL.tvox has an empty parent, which means the current folder;
  // scan/ALL.tvox gives scan.
  return folder.empty() ? "." : folder;
}

// Reads the calibration named by --calibration or, without one, the file of the standard name in
// the phantom's folder. Both failures print their reason here, so the caller just turns an empty
// result into an exit status.
std::optional<DicomDensityCalibration> LoadCalibration(const Arguments& arguments)
{
  DicomDensityCalibration calibration;
  DicomCalibrationFile::Outcome outcome;
  std::string path = arguments.calibrationPath;
  if (path.empty()) {
    path = (std::filesystem::path(PhantomFolder(arguments.phantomPath)) /
            DicomCalibrationFile::kFileName)
               .string();
  }
  std::ifstream in(path);
  if (!in) {
    G4cerr << kTool << ": can't read the calibration " << path << " that ct needs" << G4endl;
    return std::nullopt;
  }
  outcome = DicomCalibrationFile::Read(in, calibration);
  // Any state but Usable ends the export; no volume is made from part of a calibration.
  if (outcome.state != DicomCalibrationState::Usable) {
    G4cerr << kTool << ": the calibration " << path << " is not usable: " << outcome.text << G4endl;
    return std::nullopt;
  }
  return calibration;
}

// The voxel (x, y, z) at an offset, as the reports give it.
std::string VoxelText(const DicomVoxelPhantom& phantom, std::size_t offset)
{
  // The offset runs through x first, then y, then z. With 4 voxels in x, 3 in y and so 12 in a
  // layer, offset 30 is 30 % 4 = 2, 30 / 4 % 3 = 1 and 30 / 12 = 2, giving 2,1,2.
  return std::to_string(offset % phantom.voxelsX) + "," +
         std::to_string(offset / phantom.voxelsX % phantom.voxelsY) + "," +
         std::to_string(offset / phantom.LayerVoxelCount());
}

std::optional<ExportVolume> CtOf(const DicomVoxelPhantom& phantom, const Arguments& arguments)
{
  const std::optional<DicomDensityCalibration> calibration = LoadCalibration(arguments);
  if (!calibration) {
    return std::nullopt;
  }
  CtInversion inversion = CtVolume(phantom, *calibration, arguments.ctFill);
  // Filled voxels are reported but don't fail the export, since air often lies on a flat part of
  // the curve. Voxels outside a sub-phantom's solid are not in this count.
  if (inversion.notInverted > 0) {
    Line() << inversion.notInverted << " voxels of a density the calibration gives to no CT "
           << "number or to several (the first: " << inversion.firstDensity << " g/cm3 at voxel "
           << VoxelText(phantom, inversion.firstNotInverted) << ") take CT number "
           << arguments.ctFill << G4endl;
  }
  // The move is needed: volume is a member of a local, so a plain return would copy it, and the
  // copy's values would still refer to the numbers destroyed with inversion.
  return std::move(inversion.volume);
}

// Turns one ROI into a mask on the phantom's grid. The checks run from the phantom to the set to
// the ROI, each relying on the one before, and whichever fails prints its reason and gives an
// empty result.
std::optional<ExportVolume> StructureOf(const DicomVoxelPhantom& phantom,
                                        const Arguments& arguments)
{
  // Returns std::nullopt itself, which converts to this function's result, so a check can report
  // and leave in one statement.
  const auto fail = [](const std::string& why) {
    G4cerr << kTool << ": " << why << G4endl;
    return std::nullopt;
  };
  // Contours are given in patient coordinates, so a phantom without that frame can't be matched to
  // them. Passing this check is also what allows patientFrame to be dereferenced below.
  const std::optional<DicomStructureGrid> grid = DicomStructureGridOf(phantom);
  if (!grid) {
    return fail("a structure needs the phantom's patient frame: no sidecar beside " +
                arguments.phantomPath);
  }
  const DicomStructureSetReading reading =
      ReadDicomStructureSet(arguments.structuresPath, arguments.structuresPath);
  if (!reading.set) {
    return fail(reading.problem);
  }
  const std::string mismatch =
      DicomStructureFrameMismatch(*reading.set, phantom.patientFrame->frameOfReferenceUID);
  // An empty text means the frames agree; otherwise it is the reason to print. Contours from
  // another frame of reference would land on the wrong voxels.
  if (!mismatch.empty()) {
    return fail(mismatch);
  }
  // The pointer leads into reading, which lives to the end of this function.
  const DicomStructureSet::Roi* roi = reading.set->Find(arguments.structureName);
  if (roi == nullptr) {
    return fail(arguments.structuresPath + " holds no ROI named '" + arguments.structureName + "'");
  }
  // A copy of the set is cut down to the one ROI, so the others are not rasterized and
  // masks.front() is the ROI asked for. The ROI is copied from reading, not from the set being
  // changed.
  DicomStructureSet one = *reading.set;
  one.rois = {*roi};
  const std::vector<DicomStructureMask> masks = RasterizeDicomStructures(one, *grid);
  Line() << "structure " << roi->name << ": " << masks.front().VoxelCount() << " voxels from "
         << masks.front().contoursUsed << " contours" << G4endl;
  return MaskVolume(masks.front().Voxels(*grid), roi->name);
}

bool WriteNames(const DicomVoxelPhantom& phantom, const std::string& path)
{
  DicomOutputFile::TextFile file(path);
  file.Stream() << MaterialNamesText(phantom);
  // Commit is what tells whether the file was written; until it succeeds, the text sent to the
  // stream does not count as saved.
  if (!file.Commit()) {
    G4cerr << kTool << ": can't write " << path << ": " << file.Reason() << G4endl;
    return false;
  }
  return true;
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
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(arguments.phantomPath);
  if (!phantom) {
    return ExitCode(PhantomExportExit::UnreadablePhantom);
  }
  // A warning is enough for the other quantities, which carry on in the phantom frame. A structure
  // is refused later, in StructureOf.
  if (!phantom->patientFrame) {
    Line() << "warning: no patient frame (no sidecar beside " << arguments.phantomPath
           << "): the volume is written in the phantom frame" << G4endl;
  }
  // Stays empty when CtOf or StructureOf fails. Their messages are already printed, so the cases
  // below just choose the exit status.
  std::optional<ExportVolume> volume;
  switch (*arguments.quantity) {
    case Quantity::Density:
      volume = DensityVolume(*phantom);
      break;
    case Quantity::Material:
      volume = MaterialVolume(*phantom);
      break;
    case Quantity::Ct:
      volume = CtOf(*phantom, arguments);
      if (!volume) {
        return ExitCode(PhantomExportExit::CalibrationUnusable);
      }
      break;
    case Quantity::Structure:
      volume = StructureOf(*phantom, arguments);
      if (!volume) {
        return ExitCode(PhantomExportExit::StructureUnusable);
      }
      break;
  }
  const DicomVolumeGeometry geometry = DicomVolumeGeometryOf(*phantom);
  // The values still refer to the phantom or to volume's own vectors, so both have to be alive
  // here.
  if (!WriteDicomVolume(arguments.outputPath, *arguments.format, geometry, volume->values)) {
    return ExitCode(PhantomExportExit::VolumeNotWritten);
  }
  // The names are written after the volume whose indices they explain. If they fail, the run ends
  // with the status of an unwritten volume although the volume file itself was written.
  if (*arguments.quantity == Quantity::Material &&
      !WriteNames(*phantom, Stem(arguments.outputPath, *arguments.format) + kNamesEnding)) {
    return ExitCode(PhantomExportExit::VolumeNotWritten);
  }
  Line() << "wrote " << arguments.outputPath << " (" << geometry.voxels[0] << " x "
         << geometry.voxels[1] << " x " << geometry.voxels[2] << " voxels, "
         << volume->values.description << ")" << G4endl;
  return ExitCode(PhantomExportExit::Success);
}
}  // namespace

int main(int argc, char** argv)
{
  // Called before the tool runs, so it is in place before any output file is opened.
  InstallOutputCleanup();
  return RunWithMemoryGuard(kTool, ExitCode(PhantomExportExit::UnreadablePhantom),
                            [argc, argv] { return RunTool(argc, argv); });
}
