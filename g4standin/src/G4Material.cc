#include "G4Material.hh"

#include <algorithm>

#include "G4SystemOfUnits.hh"

namespace
{
// Geant4 does not allow a material emptier than intergalactic space: a lower
// density is replaced by that minimum, with a warning.
G4double AllowedDensity(const G4String& name, G4double density)
{
  if (density >= CLHEP::universe_mean_density) {
    return density;
  }
  G4cout << " G4Material WARNING:"
         << " define a material with density=0 is not allowed. \n"
         << " The material " << name << " will be constructed with the"
         << " default minimal density: " << CLHEP::universe_mean_density / (g / cm3) << "g/cm3"
         << G4endl;
  return CLHEP::universe_mean_density;
}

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
      fDensity(AllowedDensity(name, density)),
      fState(ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure),
      fZ(z),
      fA(a),
      fNumberOfComponents(1)
{
  Register();
}

G4Material::G4Material(const G4String& name, G4double density, G4int nComponents, G4State state,
                       G4double temp, G4double pressure)
    : fName(name),
      fDensity(AllowedDensity(name, density)),
      fState(ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure),
      fNumberOfComponents(nComponents)
{
  if (nComponents <= 0) {
    G4ExceptionDescription message;
    message << "Material " << name << " is declared with " << nComponents
            << " components; at least one is needed";
    G4Exception("G4Material::G4Material()", "InvalidComponentCount", FatalErrorInArgument, message);
  }
  Register();
}

G4Material::G4Material(const G4String& name, G4double density, const G4Material* base,
                       G4State state, G4double temp, G4double pressure)
    : fName(name),
      fDensity(AllowedDensity(name, density)),
      fState(ResolvedState(state, fDensity)),
      fTemp(temp),
      fPressure(pressure)
{
  if (base != nullptr) {
    fZ = base->fZ;
    fA = base->fA;
    fNumberOfComponents = base->fNumberOfComponents;
    fComponents = base->fComponents;
    fMassFractions = base->fMassFractions;
  }
  Register();
}

G4Material::~G4Material()
{
  // Later materials move up by one place; their indices follow.
  G4MaterialTable* table = GetMaterialTable();
  const auto it = std::find(table->begin(), table->end(), this);
  if (it == table->end()) {
    return;
  }
  for (auto later = table->erase(it); later != table->end(); ++later) {
    --(*later)->fIndexInTable;
  }
}

void G4Material::Register()
{
  G4MaterialTable* table = GetMaterialTable();
  fIndexInTable = table->size();
  table->push_back(this);
}

void G4Material::AddMaterial(G4Material* material, G4double fraction)
{
  if (static_cast<G4int>(fComponents.size()) >= fNumberOfComponents) {
    G4ExceptionDescription message;
    message << "Material " << fName << " was declared with " << fNumberOfComponents
            << " components; cannot add " << (material != nullptr ? material->GetName() : "null");
    G4Exception("G4Material::AddMaterial()", "TooManyComponents", FatalException, message);
    return;
  }
  fComponents.push_back(material);
  fMassFractions.push_back(fraction);
}

G4double G4Material::GetZ() const
{
  return SingleElementValue(fZ, "G4Material::GetZ()");
}

G4double G4Material::GetA() const
{
  return SingleElementValue(fA, "G4Material::GetA()");
}

G4double G4Material::SingleElementValue(G4double value, const char* origin) const
{
  if (fComponents.empty() && fNumberOfComponents == 1) {
    return value;
  }
  G4ExceptionDescription message;
  message << "The material " << fName << " is not defined as a single element";
  G4Exception(origin, "NotSingleElement", FatalException, message);
  return 0.;
}

G4MaterialTable* G4Material::GetMaterialTable()
{
  static G4MaterialTable theMaterialTable;
  return &theMaterialTable;
}

std::size_t G4Material::GetNumberOfMaterials()
{
  return GetMaterialTable()->size();
}

G4Material* G4Material::GetMaterial(const G4String& name, G4bool warning)
{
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
