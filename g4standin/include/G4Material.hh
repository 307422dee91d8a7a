// A material: a name, a density and a physical state. Every material puts
// itself at the end of the global material table when it is constructed
// (warning on G4cout of a name already there); GetIndex() is that position.
// A destroyed material leaves an empty (null) place: the table keeps its
// size and the other materials their indices. (Geant4 then crashes when a
// material is constructed or looked up by name; the stand-in passes over the
// empty places.)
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

  // A material with the composition of base and a density of its own; an
  // undefined state is the base's.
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
  // The distinct elements of the material's components (for a predefined
  // material, the number it is made of).
  std::size_t GetNumberOfElements() const;
  // Atomic number and molar mass of a one-element material; for more
  // elements a FatalException ("mat036"), then those of the first.
  G4double GetZ() const;
  G4double GetA() const;

  static G4MaterialTable* GetMaterialTable();
  // The number of places in the table, empty ones included.
  static std::size_t GetNumberOfMaterials();
  // The first material of that name in the table, or nullptr (with a
  // message on G4cout when warning is set).
  static G4Material* GetMaterial(const G4String& name, G4bool warning = true);

 private:
  struct Element
  {
    G4double z;
    G4double a;
  };

  void Register();
  void CheckSingleElement(const char* method) const;

  G4String fName;
  G4double fDensity;
  G4State fState;
  G4double fTemp;
  G4double fPressure;
  G4int fNumberOfComponents = 0;
  std::vector<Element> fElements;
  std::vector<const G4Material*> fComponents;
  std::vector<G4double> fMassFractions;
  std::size_t fIndexInTable = 0;
};

#endif
