#include "G4tgrSolid.hh"

#include <algorithm>
#include <map>

#include <CLHEP/Units/SystemOfUnits.h>

#include "G4tgrUtils.hh"
#include "G4tgrVolumeMgr.hh"

namespace
{
// The 0-based parameter positions that are angles, per solid type; every
// other parameter is a length.
const std::vector<std::size_t>& AnglePositions(const G4String& type)
{
  static const std::map<G4String, std::vector<std::size_t>> angles = {
      {"TUBS", {3, 4}},
      {"CONS", {5, 6}},
      {"SPHERE", {2, 3, 4, 5}},
      {"PARA", {3, 4, 5}},
      {"TRAP", {1, 2, 6, 10}},
      {"TORUS", {3, 4}},
      {"POLYCONE", {0, 1}},
      {"POLYHEDRA", {0, 1}},
      {"HYPE", {2, 3}},
      {"TWISTED_BOX", {0}},
      {"TWISTED_TRAP", {0, 2, 3, 10}},
      {"TWISTED_TRD", {5}},
      {"TWISTED_TUBS", {0, 4}}};
  static const std::vector<std::size_t> none;
  const auto found = angles.find(type);
  return (found != angles.end()) ? found->second : none;
}
}  // namespace

G4tgrSolid::G4tgrSolid() = default;

G4tgrSolid::G4tgrSolid(const std::vector<G4String>& wl)
{
  // Geant4 reads past a shorter list; the stand-in reports it and describes
  // a solid with no name, type or parameters.
  G4tgrUtils::CheckWLsize(wl, 3, WLSIZE_GE, "G4tgrSolid::G4tgrSolid");
  if (wl.size() >= 3) {
    theName = G4tgrUtils::GetString(wl[1]);
    theType = G4tgrUtils::GetString(wl[2]);
    FillSolidParams(wl);
  }
  G4tgrVolumeMgr::GetInstance()->RegisterMe(this);
}

G4tgrSolid::~G4tgrSolid() = default;

void G4tgrSolid::FillSolidParams(const std::vector<G4String>& wl)
{
  // The angle table is looked up with the type word as written.
  const std::vector<std::size_t>& angles = AnglePositions(wl[2]);
  auto params = std::make_unique<std::vector<G4double>>();
  for (std::size_t i = 0; i + 3 < wl.size(); ++i) {
    const G4bool isAngle = std::find(angles.begin(), angles.end(), i) != angles.end();
    params->push_back(isAngle ? G4tgrUtils::GetDouble(wl[3 + i], CLHEP::deg)
                              : G4tgrUtils::GetDouble(wl[3 + i]));
  }
  theSolidParams.push_back(std::move(params));
}

const std::vector<std::vector<G4double>*> G4tgrSolid::GetSolidParams() const
{
  std::vector<std::vector<G4double>*> params;
  for (const auto& entry : theSolidParams) {
    params.push_back(entry.get());
  }
  return params;
}

std::ostream& operator<<(std::ostream& os, const G4tgrSolid& sol)
{
  os << "G4tgrSolid= " << sol.theName << " of type " << sol.theType << " PARAMS: ";
  if (!sol.theSolidParams.empty()) {
    for (const G4double param : *sol.theSolidParams[0]) {
      os << param << " ";
    }
  }
  os << G4endl;
  return os;
}
