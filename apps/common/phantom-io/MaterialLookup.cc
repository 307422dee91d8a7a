#include "MaterialLookup.hh"

#include "G4MaterialTable.hh"

G4Material* FindLiveMaterial(const G4String& name)
{
  for (G4Material* material : *G4Material::GetMaterialTable()) {
    if (material != nullptr && material->GetName() == name)
      return material;
  }
  return nullptr;
}
