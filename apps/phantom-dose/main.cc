// phantom-dose: a beam of electrons, positrons, photons or protons into the
// voxel geometry of a phantom, as DicomPhantomGeometry builds it, with the
// energy each voxel received scored by DicomDoseScorer and written as RT
// Dose on the CT the phantom was made from (and as a MetaImage). It prints
// where the beam's energy went and the largest dose with its voxel.
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DicomPhantomGeometry.hh"
#include "DicomRTDose.hh"
#include "DicomVoxelPhantom.hh"
#include "DoseRun.hh"
#include "G4ios.hh"
#include "GeantinoRun.hh"
#include "PhantomWorld.hh"
#include "SeriesIndex.hh"
#include "ToolCommandLine.hh"
#include "ToolExceptionHandler.hh"
#include "ToolExitStatus.hh"
#include "ToolMemoryGuard.hh"

namespace
{
// Shoots a beam into a voxel phantom and reports where the energy went. ParseArguments gathers the
// beam, the geometry options and the output names; RunTool reads the phantom, places it in a
// vacuum world and hands both to a DoseRun, whose Shoot returns the energy balance, steps and
// time. The scorer's tally then becomes a dose grid, which is printed and passed to WriteDose.
// With --no-score the run ends after the balance and the transport line, and no grid is made.
const char* const kTool = "phantom-dose";
// The accepted spellings, passed on unchanged as the beam's particle. The usage text and the error
// for --particle spell them out again, so a new particle has to be added in those places too.
const char* const kParticles[] = {"e-", "e+", "gamma", "proton"};
constexpr double kLargestEnergy = 1e6;      // MeV
constexpr double kLargestField = 1e4;       // mm
// Bounds the direction's components as well as the start's, since ParseBeam reads the six numbers
// alike.
constexpr double kLargestCoordinate = 1e5;  // mm
// Below 2147483647, so an accepted count also fits a signed 32-bit integer.
constexpr long kLargestEvents = 2000000000L;

void PrintUsage(std::ostream& out)
{
  out << "Usage: " << kTool
      << " PHANTOM --particle e-|e+|gamma|proton --energy MEV --beam \"X Y Z DX DY DZ\"\n"
      << "       [--frame phantom|patient] [--field-size MM] --events N [--threads T]\n"
      << "       [--seed S] -o DOSE.dcm [--mha DOSE.mha] [--no-score]\n"
      << "Shoots N particles of MEV kinetic energy from (X, Y, Z) along (DX, DY, DZ) (mm, in\n"
      << "the chosen frame) into the voxel geometry of PHANTOM (ALL.tvox, ALL.tvoxb,\n"
      << "phantom.tvoxp, or a folder whose Data.dat lists per-slice files), with the tissue\n"
      << "materials of a DicomMaterials.txt beside it, in a world of vacuum, and writes the\n"
      << "dose per voxel (Gy) as RT Dose, its history-by-history uncertainty beside it\n"
      << "(DOSE-uncertainty.dcm), referencing the CT's study and frame of reference.\n"
      << "  --frame F         phantom (the frame of the head's extents, default) or patient\n"
      << "                    (the DICOM patient frame of the sidecar NAME.json)\n"
      << "  --field-size MM   a square field of side MM across the beam (default 0: a pencil)\n"
      << "  --threads T       worker threads (default 1: a sequential run)\n"
      << "  --seed S          the random seed (default 1); batches need distinct seeds\n"
      << "  --mha FILE        the dose also as a MetaImage in the patient frame\n"
      << "  --no-score        the transport alone, no dose scored or written (what scoring\n"
      << "                    costs, against a run with it: bench/run.sh --geant4)\n"
      << "Prints \"energy deposited\", \"energy escaped\" (out of the world, or deposited\n"
      << "outside the phantom) and \"energy total ... of\" the beam's energy, in MeV, the\n"
      << "maximum dose with its voxel, then the transport's steps and time. A tally of 24\n"
      << "bytes per voxel per thread holds the energy. Physics: QGSP_BIC_EMZ with Geant4's\n"
      << "data sets; without them (G4LEDATA and the others unset) electromagnetic models\n"
      << "that read no data: no Rayleigh scattering, no fluorescence or Auger electrons, no\n"
      << "low-energy bremsstrahlung tables, no nuclear interactions.\n"
      << "Exit status: 0 success, " << ExitCode(PhantomDoseExit::UsageError) << " usage error, "
      << ExitCode(PhantomDoseExit::PhantomUnusable) << " phantom unreadable or unusable,\n"
      << ExitCode(PhantomDoseExit::GeometryFailed) << " geometry not built, "
      << ExitCode(PhantomDoseExit::DoseNotWritten) << " dose not written.\n";
}

// What the command line asked for. Several options fill parts of beam and options, and RunTool
// completes options once the phantom's path is known.
struct Arguments
{
  std::string phantomPath;
  std::string dosePath;
  std::string mhaPath;
  DoseBeam beam;
  // Records that --beam was parsed, which the beam's own values do not show; ParseArguments
  // refuses a run without it.
  bool beamGiven = false;
  DicomPhantomGeometryOptions options;
  // 0 stands for not given: --events accepts 1 or more.
  long events = 0;
  long seed = 1;
  int threads = 1;
  bool score = true;
  bool help = false;
};

// "X Y Z DX DY DZ": six decimal numbers, the direction not zero.
bool ParseBeam(const std::string& text, DoseBeam& beam)
{
  // Splitting at white space lets any number of blanks stand between the numbers. A comma would
  // stay part of its word.
  std::istringstream words(text);
  std::vector<double> values;
  std::string word;
  while (words >> word) {
    const std::optional<double> value =
        ParseDecimalWithin(word, -kLargestCoordinate, kLargestCoordinate);
    if (!value) {
      return false;
    }
    values.push_back(*value);
  }
  // Counted after the loop, so a seventh number is refused as well as a missing sixth.
  if (values.size() != 6) {
    return false;
  }
  beam.start = G4ThreeVector(values[0], values[1], values[2]);
  beam.direction = G4ThreeVector(values[3], values[4], values[5]);
  // The direction need not have length 1, it must just not vanish: "0 0 -300 0 0 2" gives mag2 = 4
  // and passes, "0 0 -300 0 0 0" gives 0 and fails. The beam has been changed by then, so a caller
  // must not use it after false.
  return beam.direction.mag2() > 0.;
}

// Compares the whole text, case included, so Gamma is unknown. An empty name is unknown too, which
// is how a --particle without a value is refused.
bool KnownParticle(const std::string& name)
{
  for (const char* particle : kParticles) {
    if (name == particle) {
      return true;
    }
  }
  return false;
}

// Options that take a value fall through to the extra ++i at the end of the loop; flags and the
// phantom operand use continue to get round it. A new flag without its continue would swallow the
// argument after it.
bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
  bool energyGiven = false;
  bool particleGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    // A missing value reads as empty text here, so the text options need no separate test for it.
    const std::string value = hasValue ? argv[i + 1] : "";
    if (argument == "-h" || argument == "--help") {
      arguments.help = true;
      continue;
    }
    if (argument == "--no-score") {
      arguments.score = false;
      continue;
    }
    if (argument == "--particle") {
      if (!KnownParticle(value)) {
        return ReportUsageError(kTool, "--particle needs e-, e+, gamma or proton");
      }
      arguments.beam.particle = value;
      particleGiven = true;
    }
    else if (argument == "--energy") {
      const std::optional<double> energy = ParseDecimalWithin(value, 0., kLargestEnergy);
      // The range passed to the parser starts at 0, so a beam without energy has to be refused
      // separately.
      if (!energy || *energy <= 0.) {
        return ReportUsageError(kTool, "--energy needs a kinetic energy in MeV (above 0)");
      }
      arguments.beam.energy = *energy;
      energyGiven = true;
    }
    else if (argument == "--beam") {
      if (!ParseBeam(value, arguments.beam)) {
        return ReportUsageError(kTool, "--beam needs \"X Y Z DX DY DZ\" (mm; a direction not 0)");
      }
      arguments.beamGiven = true;
    }
    else if (argument == "--frame") {
      if (!ParseGeometryFrame(value, arguments.options)) {
        return ReportUsageError(kTool, "--frame needs phantom or patient");
      }
    }
    else if (argument == "--field-size") {
      // Here 0 is a valid answer: it asks for a pencil beam, which is also the default.
      const std::optional<double> size = ParseDecimalWithin(value, 0., kLargestField);
      if (!size) {
        return ReportUsageError(kTool, "--field-size needs a side in mm (0 or more)");
      }
      arguments.beam.fieldSize = *size;
    }
    else if (argument == "--events") {
      // hasValue is tested first because this call reads argv[i + 1] directly, and after the last
      // argument that is a null pointer.
      if (!hasValue || !ParseCountWithin(argv[i + 1], 1, kLargestEvents, arguments.events)) {
        return ReportUsageError(kTool, "--events needs a number of particles (1 or more)");
      }
    }
    else if (argument == "--threads") {
      // The parser fills a long; the upper limit of 1024 makes the later cast to int lossless.
      long threads = 0;
      if (!hasValue || !ParseCountWithin(argv[i + 1], 1, 1024, threads)) {
        return ReportUsageError(kTool, "--threads needs a number of threads (1 to 1024)");
      }
      arguments.threads = static_cast<int>(threads);
    }
    else if (argument == "--seed") {
      if (!hasValue || !ParseCountWithin(argv[i + 1], 1, 2147483647L, arguments.seed)) {
        return ReportUsageError(kTool, "--seed needs a whole number from 1 to 2147483647");
      }
    }
    else if (argument == "-o" || argument == "--mha") {
      // Catches a missing value and an empty one alike.
      if (value.empty()) {
        return ReportUsageError(kTool, argument + " needs a file name");
      }
      (argument == "-o" ? arguments.dosePath : arguments.mhaPath) = value;
    }
    else {
      if (!TakeOperand(kTool, argument, arguments.phantomPath, "phantom")) {
        return false;
      }
      continue;
    }
    // Skips the value just used: for --threads 4 ALL.tvox this moves to 4, and the loop's own step
    // then reaches ALL.tvox.
    ++i;
  }
  // Asked for after the whole line is parsed, so help works without a phantom or a beam, while a
  // malformed option still comes first.
  if (arguments.help) {
    return true;
  }
  if (arguments.phantomPath.empty()) {
    return ReportUsageError(kTool, "no phantom given");
  }
  if (!particleGiven || !energyGiven || !arguments.beamGiven || arguments.events == 0) {
    return ReportUsageError(kTool, "--particle, --energy, --beam and --events are all needed");
  }
  // Without scoring there is no dose to write, so -o may be left out. With scoring it is needed
  // even when --mha is given.
  if (arguments.dosePath.empty() && arguments.score) {
    return ReportUsageError(kTool, "no RT Dose file given (-o DOSE.dcm)");
  }
  return true;
}

void PrintBalance(const EnergyBalance& balance)
{
  // The precision stays set on std::cout, so the maximum and transport lines printed later also
  // show up to nine digits.
  std::cout << std::setprecision(9);
  std::cout << "energy deposited " << balance.deposited << " MeV\n";
  std::cout << "energy escaped " << balance.escaped << " MeV\n";
  if (balance.restReleased != 0.) {
    std::cout << "rest energy released " << balance.restReleased
              << " MeV (positrons annihilated, less pairs made)\n";
  }
  std::cout << "energy total " << balance.Total() << " MeV of " << balance.beam << " MeV\n";
}

// The grid supplies the position as it is; patientFrame just chooses the word printed after it.
void PrintMaximum(const DicomDoseGrid& grid, bool patientFrame)
{
  const std::optional<DicomDoseGrid::Maximum> maximum = grid.MaximumDose();
  // A grid without a maximum and one whose maximum is 0 get the same line, since naming a voxel
  // would mean nothing for either.
  if (!maximum || maximum->dose <= 0.) {
    std::cout << "maximum dose 0 Gy (no energy deposited in the phantom)\n";
    return;
  }
  const std::array<std::size_t, 3>& n = grid.Geometry().voxels;
  const std::size_t offset = maximum->offset;
  std::cout << "maximum dose " << maximum->dose << " Gy";
  if (grid.HasUncertainty()) {
    std::cout << " +- " << grid.Uncertainty()[offset] << " Gy";
  }
  // Undoes the x-fastest order of the offset. On 10 x 8 x 5 voxels, offset 237 is 237 % 10 = 7,
  // 237 / 10 % 8 = 7 and 237 / 80 = 2, so voxel 7 7 2.
  std::cout << " in voxel " << offset % n[0] << " " << offset / n[0] % n[1] << " "
            << offset / (n[0] * n[1]) << " at " << maximum->centre[0] << " " << maximum->centre[1]
            << " " << maximum->centre[2] << " mm (" << (patientFrame ? "patient" : "phantom")
            << " frame)\n";
}

void PrintTransport(const DoseShot& shot)
{
  // Guards against dividing by zero when no step was made. As an example, 2 s for 4000000 steps is
  // 2e9 / 4e6 = 500 ns per step.
  const double perStep = shot.steps > 0 ? shot.seconds * 1e9 / static_cast<double>(shot.steps) : 0.;
  std::cout << "transport " << shot.steps << " steps in " << shot.seconds << " s, " << perStep
            << " ns per step\n";
}

bool WriteDose(const Arguments& arguments, const DicomDoseGrid& grid)
{
  DicomRTDoseOptions options;
  std::ostringstream comment;
  comment << "Simulated " << arguments.beam.particle << " " << arguments.beam.energy << " MeV, "
          << arguments.events << " histories";
  // Keeps at most 64 characters; "Simulated proton 150 MeV, 1000000 histories" has 43 and stays
  // whole. The stream writes the energy with six significant digits, so 150.12345 appears as
  // 150.123.
  options.comment = comment.str().substr(0, 64);
  const DicomDoseReference& reference = grid.Reference();
  // One missing UID is enough for the note and for new UIDs, because both are needed to tie the
  // dose to its CT.
  if (reference.studyInstanceUID.empty() || reference.frameOfReferenceUID.empty()) {
    G4cout << kTool << ": note: the phantom names no CT study or frame of reference (no "
           << "sidecar UIDs): the RT Dose gets its own, and must be registered to the CT by "
           << "hand" << G4endl;
    options.newUIDsWhenMissing = true;
  }
  if (!WriteDicomRTDose(arguments.dosePath, grid, options)) {
    return false;
  }
  // Reached once the RT Dose is written. With no MetaImage asked for, that alone is success.
  return arguments.mhaPath.empty() ||
         WriteDicomDoseVolume(arguments.mhaPath, DicomVolumeFormat::MetaImage, grid);
}

int RunTool(int argc, char** argv)
{
  Arguments arguments;
  const bool commandLineGood = ParseArguments(argc, argv, arguments);
  if (const std::optional<int> status =
          StatusWithoutWork(commandLineGood, arguments.help, PrintUsage)) {
    return *status;
  }
  SupplyEnsdfStateDataNoting(kTool, "the electromagnetic physics needs no nuclear data");
  ToolExceptionHandler handler(kTool);
  const std::optional<DicomVoxelPhantom> phantom = ReadDicomVoxelPhantom(arguments.phantomPath);
  // Check runs on a phantom that was read; a failed read and a failed check end with the same
  // status.
  if (!phantom || !phantom->Check()) {
    return ExitCode(PhantomDoseExit::PhantomUnusable);
  }
  arguments.options.tissueMaterialsFile = TissueMaterialsBeside(arguments.phantomPath);
  // A step at every voxel face: each deposit lies in the voxel it was made in.
  arguments.options.skipEqualMaterials = false;
  // The run below refers to this geometry and world. Being declared earlier, placed and phantom
  // are destroyed after run, an order to keep when moving these lines.
  const PhantomInWorld placed =
      PlacePhantomInVacuum(*phantom, {arguments.beam.start}, arguments.options);
  if (!placed.geometry) {
    return ExitCode(PhantomDoseExit::GeometryFailed);
  }
  G4VPhysicalVolume* world = placed.world;

  const DoseRun::Physics physics = DoseRun::AvailablePhysics();
  G4cout << kTool << ": physics " << DoseRun::PhysicsName(physics) << G4endl;
  // The world already exists, so the callback just returns it; the lambda holds a copy of the
  // pointer.
  DoseRun run([world] { return world; }, *placed.geometry, phantom->VoxelCount(), arguments.threads,
              physics, arguments.seed, arguments.score);
  const DoseShot shot = run.Shoot(arguments.beam, arguments.events);
  PrintBalance(shot.balance);
  // Leaves before the scorer is asked for a dose, so file names given with --no-score are not
  // written to.
  if (!arguments.score) {
    PrintTransport(shot);
    return ExitCode(PhantomDoseExit::Success);
  }
  const std::optional<DicomDoseGrid> grid = run.Scorer().Dose(*phantom);
  if (!grid) {
    return ExitCode(PhantomDoseExit::DoseNotWritten);
  }
  // The frame named here follows the phantom, not --frame: a phantom with a patient frame reports
  // its maximum in that frame even when the beam was given in the phantom's.
  PrintMaximum(*grid, phantom->patientFrame.has_value());
  PrintTransport(shot);
  // WriteDose prints through G4cout, so the results are pushed out first to keep them ahead of its
  // messages.
  std::cout.flush();
  return WriteDose(arguments, *grid) ? ExitCode(PhantomDoseExit::Success)
                                     : ExitCode(PhantomDoseExit::DoseNotWritten);
}
}  // namespace

int main(int argc, char** argv)
{
  // The guard is given the status of an unusable phantom, so a run it ends looks the same to a
  // script as a phantom that failed its check.
  return RunWithMemoryGuard(kTool, ExitCode(PhantomDoseExit::PhantomUnusable),
                            [argc, argv] { return RunTool(argc, argv); });
}
