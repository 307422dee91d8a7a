// Fuzz target: the dicom-intersect host's loader of a text phantom file
// (the library's voxel reader, the per-material statistics, one Geant4
// material per name and the head reader), and its geometry, whose
// parameterisation reads the 16-bit indices, with an intersection command
// on it.
// Checked beyond the sanitizers: a loaded phantom has one material index per
// voxel its head promises, each naming one of its materials.
#include <cstdint>
#include <memory>
#include <string>

#include "DicomIntersectVolume.hh"
#include "FuzzSupport.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4StateManager.hh"
#include "G4UImanager.hh"
#include "G4tgrSolid.hh"
#include "G4tgrVolumeMgr.hh"
#include "IntersectGeometry.hh"
#include "PhantomLoader.hh"

namespace
{
const char* const kPhantomFile = "phantom.tvox";
// A box that holds some voxels of most small phantoms; the reader allows
// at most a voxel per 4 bytes of the file, so the voxel pass stays cheap.
const char* const kIntersection = "/dicom/intersectWithUserVolume 0 0 0 0.3 0 0 BOX 2 3 4";

std::size_t gMaterialsBefore = 0;

void CheckLoaded(const LoadedPhantom& phantom)
{
  const auto voxels = static_cast<std::size_t>(phantom.header.GetVoxelsX()) *
                      static_cast<std::size_t>(phantom.header.GetVoxelsY()) *
                      static_cast<std::size_t>(phantom.header.GetVoxelsZ());
  if (phantom.voxels.materialIndices.size() != voxels) {
    fuzz::Fault("a loaded phantom has not one material index per voxel");
  }
  for (const std::size_t index : phantom.voxels.materialIndices) {
    if (index >= phantom.materials.size())
      fuzz::Fault("a voxel names no material");
  }
}

void IntersectWith(LoadedPhantom& phantom)
{
  IntersectGeometry geometry(phantom);
  G4UImanager::GetUIpointer()->ApplyCommand(kIntersection);
  G4tgrVolumeMgr* manager = G4tgrVolumeMgr::GetInstance();
  while (G4tgrSolid* description = manager->FindSolid(":SOLID")) {
    delete description;
  }
}

// The loader makes a material per new name; Geant4's table keeps them, so
// that a long run would fill it. A deleted material leaves a null slot in
// the table (it never shrinks), so the next input starts after the slots.
void ForgetNewMaterials()
{
  G4MaterialTable* table = G4Material::GetMaterialTable();
  for (std::size_t i = gMaterialsBefore; i < table->size(); ++i) {
    delete (*table)[i];
  }
  gMaterialsBefore = table->size();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("phantom_load");
  // Made once and kept by the NIST manager, so that the loop never deletes it.
  G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  gMaterialsBefore = G4Material::GetMaterialTable()->size();
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
  static const auto messenger = std::make_unique<DicomIntersectVolume>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const fuzz::InWorkDirectory inWorkDirectory;
  fuzz::WriteFile(kPhantomFile, data, size);
  {
    std::string error;
    std::optional<LoadedPhantom> phantom = LoadPhantom(kPhantomFile, error);
    if (phantom) {
      CheckLoaded(*phantom);
      IntersectWith(*phantom);
    }
  }
  ForgetNewMaterials();
  return 0;
}
