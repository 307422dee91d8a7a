// A material: a name, a density and a physical state. Every material puts
// itself into the global material table when it is constructed and takes
// itself out when it is destroyed, so the table always lists the materials
// that exist, in order of construction; GetIndex() is the position there.
//
// The stand-in does not model elements: a material built from components
// records its component materials and mass fractions only.
#ifndef G4MATERIAL_HH
#define G4MATERIAL_HH

#include <CLHEP/Units/PhysicalConstants.h>

#include <cstddef>
#include <vector>

#include "G4MaterialTable.hh"
#include "globals.hh"

enum G4State
{
  kStateUndefined = 0,
  kStateSolid,
  kStateLiquid,
  kStateGas
};

static const G4double NTP_Temperature = 293.15 * CLHEP::kelvin;

class G4Material
{
 public:
  // A material of one chemical element: atomic number z and molar mass a.
  G4Material(const G4String& name, G4double z, G4double a, G4double density,
             G4State state = kStateUndefined, G4double temp = NTP_Temperature,
             G4double pressure = CLHEP::STP_Pressure);

  // A mixture; its components are added with AddMaterial.
  G4Material(const G4String& name, G4double density, G4int nComponents,
             G4State state = kStateUndefined, G4double temp = NTP_Temperature,
             G4double pressure = CLHEP::STP_Pressure);

  // A material with the composition of base and a density of its own.
  G4Material(const G4String& name, G4double density, const G4Material* base,
             G4State state = kStateUndefined, G4double temp = NTP_Temperature,
             G4double pressure = CLHEP::STP_Pressure);

  virtual ~G4Material();

  G4Material(const G4Material&) = delete;
  const G4Material& operator=(const G4Material&) = delete;
  G4bool operator==(const G4Material&) const = delete;
  G4bool operator!=(const G4Material&) const = delete;

  void AddMaterial(G4Material* material, G4double fraction);

  const G4String& GetName() const { return fName; }
  void SetName(const G4String& name) { fName = name; }
  G4double GetDensity() const { return fDensity; }
  G4State GetState() const { return fState; }
  G4double GetTemperature() const { return fTemp; }
  G4double GetPressure() const { return fPressure; }
  std::size_t GetIndex() const { return fIndexInTable; }
  // Atomic number and molar mass; meaningful for a one-element material only.
  G4double GetZ() const;
  G4double GetA() const;

  static G4MaterialTable* GetMaterialTable();
  static std::size_t GetNumberOfMaterials();
  // The first material of that name in the table, or nullptr (with a
  // message on G4cout when warning is set).
  static G4Material* GetMaterial(const G4String& name, G4bool warning = true);

 private:
  void Register();
  // Z or A of a one-element material; a report for any other.
  G4double SingleElementValue(G4double value, const char* origin) const;

  G4String fName;
  G4double fDensity;
  G4State fState;
  G4double fTemp;
  G4double fPressure;
  G4double fZ = 0.;
  G4double fA = 0.;
  G4int fNumberOfComponents = 0;
  std::vector<const G4Material*> fComponents;
  std::vector<G4double> fMassFractions;
  std::size_t fIndexInTable = 0;
};

#endif
