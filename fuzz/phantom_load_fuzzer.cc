// Fuzz target: the readers of voxel data outside the library, which take a
// text phantom file whole: the dicom-intersect host's loader (the phantom
// tools' file reader, the per-material statistics, one Geant4 material per
// name and the library's head reader), its geometry with an intersection
// command on it, and the phantom preview of the first slice.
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
#include "PhantomPreview.hh"
#include "TextPhantom.hh"

namespace
{
const char* const kPhantomFile = "phantom.tvox";
// The intersection tests up to 8 corners per voxel; the file limits the
// voxels to a quarter of its size, which keeps a run cheap at any input size
// the fuzzer makes.
const char* const kIntersection = "/dicom/intersectWithUserVolume 0 0 0 0.3 0 0 BOX 2 3 4";

std::size_t gMaterialsBefore = 0;

void CheckLoaded(const LoadedPhantom& phantom)
{
  const auto voxels = static_cast<std::size_t>(phantom.header.GetVoxelsX()) *
                      static_cast<std::size_t>(phantom.header.GetVoxelsY()) *
                      static_cast<std::size_t>(phantom.header.GetVoxelsZ());
  if (phantom.materialIndices.size() != voxels) {
    fuzz::Fault("a loaded phantom has not one material index per voxel");
  }
  for (const std::size_t index : phantom.materialIndices) {
    if (index >= phantom.materials.size()) fuzz::Fault("a voxel names no material");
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

void RenderFirstSlice(const std::string& text)
{
  const std::optional<TextPhantom> phantom = ParseTextPhantom(text, kPhantomFile);
  if (!phantom) return;
  PreviewOptions options;
  options.mode = PreviewOptions::Mode::OneSlice;
  static_cast<void>(RenderPreview(*phantom, kPhantomFile, options));
}

// The loader makes a material per new name; Geant4's table keeps them, so
// that a long run would fill it.
void ForgetNewMaterials()
{
  G4MaterialTable* table = G4Material::GetMaterialTable();
  while (table->size() > gMaterialsBefore) {
    delete table->back();
  }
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
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(kPhantomFile, text);
  {
    std::string error;
    std::optional<LoadedPhantom> phantom = LoadPhantom(kPhantomFile, error);
    if (phantom) {
      CheckLoaded(*phantom);
      IntersectWith(*phantom);
    }
  }
  ForgetNewMaterials();
  RenderFirstSlice(text);
  return 0;
}
