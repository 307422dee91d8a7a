#include "G4Material.hh"

#include <algorithm>

#include "G4SystemOfUnits.hh"

namespace
{
// Geant4 does not allow a material emptier than intergalactic space: a lower
// density is replaced by that minimum, with a warning that starts with
// `lead` (each constructor words it its own way).
G4double AllowedDensity(const G4String& name, G4double density, const char* lead)
{
  if (density >= CLHEP::universe_mean_density) {
    return density;
  }
  G4cout << lead << " define a material with density=0 is not allowed. \n"
         << " The material " << name << " will be constructed with the"
         << " default minimal density: " << CLHEP::universe_mean_density / (g / cm3) << "g/cm3"
         << G4endl;
  return CLHEP::universe_mean_density;
}

const char* const kElementLead = " G4Material WARNING:";
const char* const kOtherLead = "--- Warning from G4Material::G4Material()";

// An undefined state follows from the density: dense materials are solids.
G4State ResolvedState(G4State state, G4double density)
{
  if (state != kStateUndefined) {
    return state;
  }
  return density > CLHEP::kGasThreshold ? kStateSolid : kStateGas;
}
}  // namespace

G4Material::G4Material(const G4String& name, G4double z, G4double a, G4double density,
                       G4State state, G4double temp, G4double pressure)
    : fName(name),
      fDensity(AllowedDensity(name, density, kElementLead)),
      fState(ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure),
      fNumberOfComponents(1),
      fElements{{z, a}}
{
  Register();
}

G4Material::G4Material(const G4String& name, G4double density, G4int nComponents, G4State state,
                       G4double temp, G4double pressure)
    : fName(name),
      fDensity(AllowedDensity(name, density, kOtherLead)),
      fState(ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure),
      fNumberOfComponents(nComponents)
{
  Register();
}

G4Material::G4Material(const G4String& name, G4double density, const G4Material* base,
                       G4State state, G4double temp, G4double pressure)
    : fName(name),
      fDensity(AllowedDensity(name, density, kOtherLead)),
      // An undefined state is the base's, whatever the new density.
      fState((state == kStateUndefined && base != nullptr) ? base->GetState()
                                                           : ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure)
{
  if (base != nullptr) {
    fNumberOfComponents = base->fNumberOfComponents;
    fElements = base->fElements;
    fComponents = base->fComponents;
    fMassFractions = base->fMassFractions;
  }
  Register();
}

// The table keeps its size and the other materials their indices: the
// material's place is left empty.
G4Material::~G4Material()
{
  G4MaterialTable* table = GetMaterialTable();
  if (fIndexInTable < table->size() && (*table)[fIndexInTable] == this) {
    (*table)[fIndexInTable] = nullptr;
  }
}

void G4Material::Register()
{
  G4MaterialTable* table = GetMaterialTable();
  // Geant4 would crash on the empty place of a deleted material here.
  for (const G4Material* other : *table) {
    if (other != nullptr && other->GetName() == fName) {
      G4cout << "G4Material WARNING: duplicate name of material " << fName << G4endl;
      break;
    }
  }
  fIndexInTable = table->size();
  table->push_back(this);
}

void G4Material::AddMaterial(G4Material* material, G4double fraction)
{
  if (static_cast<G4int>(fComponents.size()) >= fNumberOfComponents) {
    G4ExceptionDescription message;
    message << "For material " << fName << " and added material "
            << (material != nullptr ? material->GetName() : G4String("(null)"))
            << ", massFraction= " << fraction
            << "; attempt to add more than the declared number of components " << fComponents.size()
            << " >= " << fNumberOfComponents << G4endl;
    G4Exception("G4Material::AddMaterial()", "mat031", FatalException, message);
    return;
  }
  fComponents.push_back(material);
  fMassFractions.push_back(fraction);
  if (material == nullptr) {
    return;
  }
  for (const Element& element : material->fElements) {
    const auto same = [&element](const Element& e) { return e.z == element.z && e.a == element.a; };
    if (std::none_of(fElements.begin(), fElements.end(), same)) {
      fElements.push_back(element);
    }
  }
}

std::size_t G4Material::GetNumberOfElements() const
{
  // A predefined material's elements are not modelled, only counted.
  if (fElements.empty()) {
    return static_cast<std::size_t>(std::max(fNumberOfComponents, 0));
  }
  return fElements.size();
}

G4double G4Material::GetZ() const
{
  CheckSingleElement("GetZ");
  return fElements.empty() ? 0. : fElements.front().z;
}

G4double G4Material::GetA() const
{
  CheckSingleElement("GetA");
  return fElements.empty() ? 0. : fElements.front().a;
}

// Geant4 reports and then answers for the first element.
void G4Material::CheckSingleElement(const char* method) const
{
  const std::size_t nElements = GetNumberOfElements();
  if (nElements > 1) {
    G4ExceptionDescription message;
    message << "For material " << fName << " ERROR in " << method << "() - Nelm=" << nElements
            << " > 1, which is not allowed" << G4endl;
    G4Exception(("G4Material::" + G4String(method) + "()").c_str(), "mat036", FatalException,
                message);
  }
}

G4MaterialTable* G4Material::GetMaterialTable()
{
  // Materials live for the whole process, as in Geant4, which never frees
  // them: the table is never destroyed either, so that they stay reachable
  // (and a leak checker at exit sees them as such).
  static G4MaterialTable* const theMaterialTable = new G4MaterialTable();
  return theMaterialTable;
}

std::size_t G4Material::GetNumberOfMaterials()
{
  return GetMaterialTable()->size();
}

G4Material* G4Material::GetMaterial(const G4String& name, G4bool warning)
{
  // Geant4 would crash on the empty place of a deleted material here.
  for (G4Material* material : *GetMaterialTable()) {
    if (material != nullptr && material->GetName() == name) {
      return material;
    }
  }
  if (warning) {
    G4cout << "G4Material::GetMaterial() WARNING: The material: " << name
           << " does not exist in the table. Return NULL pointer." << G4endl;
  }
  return nullptr;
}
