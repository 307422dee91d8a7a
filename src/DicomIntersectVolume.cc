#include "DicomIntersectVolume.hh"

#include <optional>

#include "intersect/DicomCommandWords.hh"
#include "intersect/DicomIntersectSolid.hh"
#include "intersect/DicomSubPhantomWriter.hh"
#include "intersect/DicomVolumeLookup.hh"

#include "G4UIcmdWithAString.hh"
#include "G4UIcommand.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
const char* const kUserVolumeGuidance =
    "Intersects a phantom with a user-defined volume and outputs the voxels that are totally "
    "inside the intersection as a new phantom file. It must have the parameters: POS_X POS_Y "
    "POS_Z ANG_X ANG_Y ANG_Z SOLID_TYPE SOLID_PARAM_1 (SOLID_PARAM_2 ...)";

const char* const kVolumeNameGuidance =
    "Intersects a phantom with a volume of the geometry and outputs the voxels that are totally "
    "inside the intersection as a new phantom file. It must have one parameter: VOLUME_NAME, the "
    "name of a volume that exists in the geometry both as a logical and as a physical volume";

// A command taking the rest of its line as one omittable string parameter
// (an omitted one gives the empty text), usable in the Idle state only.
std::unique_ptr<G4UIcmdWithAString> MakeIdleStringCommand(const char* path, const char* guidance,
                                                          G4UImessenger* messenger)
{
  auto command = std::make_unique<G4UIcmdWithAString>(path, messenger);
  command->SetGuidance(guidance);
  command->SetParameterName("choice", true, false);
  command->AvailableForStates(G4State_Idle);
  return command;
}

// The solid of the named-volume command, whose one word is the volume's name.
std::optional<DicomIntersectSolid::Placed> NamedVolumeSolid(const G4UIcommand& command,
                                                            const G4String& newValues)
{
  const std::vector<G4String> words = DicomIntersectVolume::GetWordsInString(newValues);
  if (words.size() != 1) {
    const G4String description = "Command: " + command.GetCommandPath() + "/" +
                                 command.GetCommandName() + " " + newValues +
                                 "  needs 1 argument: VOLUME_NAME";
    DicomReport::Issue(DicomOrigin::kSetNewValue, DicomCode::kWrongArgument, FatalErrorInArgument,
                       description.c_str());
    return std::nullopt;
  }
  return DicomIntersectSolid::FromNamedVolume(words[0]);
}
}  // namespace

DicomIntersectVolume::DicomIntersectVolume()
    : userVolumeCommand(
          MakeIdleStringCommand("/dicom/intersectWithUserVolume", kUserVolumeGuidance, this)),
      volumeNameCommand(
          MakeIdleStringCommand("/dicom/intersectWithVolume", kVolumeNameGuidance, this)),
      writer(std::make_unique<DicomSubPhantomWriter>())
{
}

DicomIntersectVolume::~DicomIntersectVolume()
{
  // The commands leave the UI manager first; the solid belongs to Geant4.
  userVolumeCommand.reset();
  volumeNameCommand.reset();
  writer.reset();
}

G4bool DicomIntersectVolume::SubPhantomWritten() const
{
  return writer->LastFileWritten();
}

void DicomIntersectVolume::SetSubPhantomFileName(const G4String& fileName)
{
  writer->SetFileName(fileName);
}

const G4String& DicomIntersectVolume::GetSubPhantomFileName() const
{
  return writer->FileName();
}

// A command that writes no sub-phantom fails as a Geant4 command fails: the
// UI manager's status for it is non-zero, with the last report's
// description as the reason.
void DicomIntersectVolume::SetNewValue(G4UIcommand* command, G4String newValues)
{
  const DicomReport::Tally tally(nullptr);
  std::optional<DicomIntersectSolid::Placed> solid;
  if (command == userVolumeCommand.get()) {
    solid = DicomIntersectSolid::FromUserSolidWords(GetWordsInString(newValues));
  }
  else if (command == volumeNameCommand.get()) {
    solid = NamedVolumeSolid(*command, newValues);
  }
  const G4PhantomParameterisation* param = solid ? GetPhantomParam(true) : nullptr;
  const G4int failure = param != nullptr ? kSubPhantomNotWritten : kCommandRefused;
  if (param != nullptr) {
    writer->Write(*solid, *param);
  }
  else {
    writer->CommandRefused();
  }
  if (!writer->LastFileWritten() && command != nullptr) {
    // A report of Geant4's own (a solid type it can't build) is not in the
    // tally: the reason then says which step stopped.
    G4ExceptionDescription reason;
    if (tally.Total() > 0) {
      reason << tally.LastDescription();
    }
    else {
      reason << (solid ? "the geometry holds no phantom" : "no solid could be made of \"")
             << (solid ? "" : newValues + "\"") << ": no sub-phantom is written";
    }
    command->CommandFailed(failure, reason);
  }
}

std::vector<G4String> DicomIntersectVolume::GetWordsInString(const G4String& stemp)
{
  return DicomCommandWords::Split(stemp);
}

std::vector<G4VPhysicalVolume*> DicomIntersectVolume::GetPhysicalVolumes(const G4String& name,
                                                                         G4bool exists, G4int count)
{
  return DicomVolumeLookup::PhysicalVolumes(name, exists, count);
}

std::vector<G4LogicalVolume*> DicomIntersectVolume::GetLogicalVolumes(const G4String& name,
                                                                      G4bool exists, G4int count)
{
  return DicomVolumeLookup::LogicalVolumes(name, exists, count);
}

G4bool DicomIntersectVolume::IsPhantomVolume(G4VPhysicalVolume* pv)
{
  return DicomVolumeLookup::IsPhantomVolume(pv);
}

G4bool DicomIntersectVolume::WriteSubPhantomOfVoxels(const std::vector<std::uint8_t>& inside)
{
  const G4PhantomParameterisation* param = GetPhantomParam(true);
  if (param == nullptr) {
    writer->CommandRefused();
    return false;
  }
  writer->Write(inside, *param);
  return writer->LastFileWritten();
}

G4PhantomParameterisation* DicomIntersectVolume::GetPhantomParam(G4bool mustExist)
{
  return DicomVolumeLookup::PhantomParameterisation(mustExist);
}
