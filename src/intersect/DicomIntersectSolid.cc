#include "intersect/DicomIntersectSolid.hh"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "intersect/DicomSolidWords.hh"
#include "intersect/DicomVolumeLookup.hh"

#include "G4LogicalVolume.hh"
#include "G4SolidStore.hh"
#include "G4UIcommand.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"
#include "G4tgbVolume.hh"
#include "G4tgrSolid.hh"
#include "G4tgrVolumeMgr.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Number of words the user-solid command needs: position, angles, solid type
// and at least one solid parameter.
constexpr std::size_t kMinUserSolidWords = 8;
constexpr std::size_t kPositionAndAngleWords = DicomSolidWords::kPlacementWords;

void ReportWrongUserSolidWord(const G4String& description)
{
  DicomReport::Issue(DicomOrigin::kSetNewValue, DicomCode::kWrongArgument, FatalErrorInArgument,
                     description.c_str());
}

// True when there are enough words, the position and angle words are
// numbers and the solid's parameter words suit its type; the first fault is
// reported.
G4bool CheckUserSolidWords(const std::vector<G4String>& words)
{
  if (words.size() < kMinUserSolidWords) {
    const G4String description = "Number of parameters given = " +
                                 G4UIcommand::ConvertToString(static_cast<G4int>(words.size()));
    DicomReport::Issue(DicomOrigin::kSetNewValue, DicomCode::kTooFewSolidParameters,
                       FatalErrorInArgument, description.c_str());
    return false;
  }
  for (std::size_t i = 0; i < kPositionAndAngleWords; ++i) {
    if (!DicomSolidWords::ParseNumber(words[i])) {
      ReportWrongUserSolidWord(G4String(DicomSolidWords::kPlacementWordNames[i]) +
                               " is not a number: \"" + words[i] + "\"");
      return false;
    }
  }
  const G4String& type = words[kPositionAndAngleWords];
  const std::vector<G4String> parameters(words.begin() + kPositionAndAngleWords + 1, words.end());
  if (const std::optional<std::string> fault =
          DicomSolidWords::CheckSolidParameters(type, parameters)) {
    ReportWrongUserSolidWord(*fault);
    return false;
  }
  return true;
}

// The user solids built so far, by the name their words give. The solid
// store owns them: one that has left the store since (a host cleared its
// geometry) is forgotten rather than handed back.
struct BuiltSolids
{
  std::mutex guard;
  std::map<G4String, const G4VSolid*> byName;
};

BuiltSolids& UserSolids()
{
  static BuiltSolids solids;
  return solids;
}

const G4VSolid* SolidBuiltBefore(const G4String& name)
{
  BuiltSolids& solids = UserSolids();
  const std::lock_guard<std::mutex> lock(solids.guard);
  const auto found = solids.byName.find(name);
  if (found == solids.byName.end())
    return nullptr;
  const G4SolidStore& store = *G4SolidStore::GetInstance();
  if (std::find(store.begin(), store.end(), found->second) != store.end())
    return found->second;
  solids.byName.erase(found);
  return nullptr;
}

void RememberSolid(const G4String& name, const G4VSolid* solid)
{
  BuiltSolids& solids = UserSolids();
  const std::lock_guard<std::mutex> lock(solids.guard);
  solids.byName[name] = solid;
}

// The solid of the checked words, or null for a type the text-geometry
// layer doesn't know.
const G4VSolid* BuildUserSolid(std::vector<G4String> words)
{
  // From POS_X ... ANG_Z SOLID_TYPE PARAMS to the text-geometry layout
  // SOLID_TYPE NAME SOLID_TYPE PARAMS, the name made of the type and the
  // parameters: the registry holds one description per name.
  words.erase(words.begin(), words.begin() + kPositionAndAngleWords);
  const std::vector<G4String> parameters(words.begin() + 1, words.end());
  words.insert(words.begin(), DicomSolidWords::SolidName(words.front(), parameters));
  words.insert(words.begin(), words[1]);

  // A solid description registers itself with the text-geometry volume
  // manager, which keeps it for the rest of the run: it is not ours to delete.
  // The same words given again find the description registered then.
  G4tgrSolid* solidDescription = G4tgrVolumeMgr::GetInstance()->FindSolid(words[1]);
  if (solidDescription == nullptr)
    solidDescription = new G4tgrSolid(words);
  // The solid built from the same words before is used again, so that
  // repeated commands do not add a solid each.
  if (const G4VSolid* built = SolidBuiltBefore(words[1]))
    return built;
  G4tgbVolume volumeBuilder;
  const G4VSolid* solid = volumeBuilder.FindOrConstructG4Solid(solidDescription);
  if (solid != nullptr)
    RememberSolid(words[1], solid);
  return solid;
}
}  // namespace

std::optional<DicomIntersectSolid::Placed> DicomIntersectSolid::FromUserSolidWords(
    const std::vector<G4String>& words)
{
  if (!CheckUserSolidWords(words))
    return std::nullopt;
  const G4VSolid* solid = BuildUserSolid(words);
  if (solid == nullptr)
    return std::nullopt;
  return Placed{solid, UserSolidPlacement(words)};
}

std::optional<DicomIntersectSolid::Placed> DicomIntersectSolid::FromNamedVolume(
    const G4String& name)
{
  // Both lookups run (and report) before either result is used.
  const std::vector<G4LogicalVolume*> logicals = DicomVolumeLookup::LogicalVolumes(name, true, 1);
  const std::vector<G4VPhysicalVolume*> physicals =
      DicomVolumeLookup::PhysicalVolumes(name, true, 1);
  // After a failed lookup whose report the handler let pass there is nothing
  // to intersect.
  const G4VSolid* solid = logicals.empty() ? nullptr : logicals.front()->GetSolid();
  if (solid == nullptr || physicals.empty())
    return std::nullopt;
  return Placed{solid, VolumePlacement(*physicals.front())};
}

DicomIntersectSolid::Placement DicomIntersectSolid::UserSolidPlacement(
    const std::vector<G4String>& words)
{
  const auto number = [&words](std::size_t i) {
    return DicomSolidWords::ParseNumber(words[i]).value_or(0.);
  };
  const G4ThreeVector position(number(0), number(1), number(2));
  // Each rotateN composes on the left: R = Rz(angZ) * Ry(angY) * Rx(angX).
  G4RotationMatrix rotation;
  rotation.rotateX(number(3));
  rotation.rotateY(number(4));
  rotation.rotateZ(number(5));
  // q -> R * (q - p): the position is subtracted first, then the rotation applied.
  return Placement{rotation, -(rotation * position)};
}

DicomIntersectSolid::Placement DicomIntersectSolid::VolumePlacement(const G4VPhysicalVolume& pv)
{
  // The volume stores the rotation of its frame, F (none means identity);
  // q -> F^T * q - t: unlike the user-solid command, the translation is
  // subtracted after the rotation and is not rotated itself.
  const G4RotationMatrix* frameRotation = pv.GetRotation();
  const G4RotationMatrix rotation =
      frameRotation != nullptr ? frameRotation->inverse() : G4RotationMatrix();
  return Placement{rotation, -pv.GetTranslation()};
}
