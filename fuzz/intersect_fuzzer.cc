// Fuzz target: the parameter text of the intersection commands. The first
// byte picks what the rest of the input goes to:
//   0  GetWordsInString, then every word (and the whole text) through the
//      physical- and logical-volume lookups by name;
//   1  the named-volume command, through the UI manager;
//   2  the user-solid command, through the UI manager.
// The geometry is small and fixed: a world, boxes named Box (copy numbers 0
// and 1), a rotated box and a 3 x 2 x 2 voxel phantom.
// Checked beyond the sanitizers: words are pieces of the text, and a lookup
// returns only volumes of the name asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "FuzzSupport.hh"
#include "G4LogicalVolume.hh"
#include "G4StateManager.hh"
#include "G4UImanager.hh"
#include "G4VPhysicalVolume.hh"
#include "G4tgrSolid.hh"
#include "G4tgrVolumeMgr.hh"
#include "IntersectTestGeometry.hh"

namespace
{
// Words of a long text beyond this many are split but not looked up: each
// lookup walks the stores, and the splitting is what a long text tests.
constexpr std::size_t kLookedUpWords = 16;

// The geometry and the messenger, built once. Everything they register with
// (stores, material table, UI manager) comes into being while this is built,
// so that it is torn down before them at exit.
class Fixture
{
 public:
  Fixture()
  {
    geometry.PlaceBox("Box", 10., 10., 10., 0, G4ThreeVector(1., 2., 3.));
    geometry.PlaceBox("Box", 5., 5., 5., 1);
    rotation.rotateZ(0.5);
    geometry.PlaceBox("Rotated", 2., 3., 4., 0, G4ThreeVector(), &rotation);
    PhantomSpec layout;
    layout.nx = 3;
    layout.ny = 2;
    layout.nz = 2;
    layout.materials = {geometry.Material("Water", 1.), geometry.Material("Bone", 1.85)};
    layout.indices = {0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0};
    geometry.AddPhantom(layout);
    G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
    messenger = std::make_unique<DicomIntersectVolume>();
  }

 private:
  G4RotationMatrix rotation;
  TestGeometry geometry;
  std::unique_ptr<DicomIntersectVolume> messenger;
};

// The name a physical-volume lookup compares: the text before the last ':'
// (a further ':' before it names a touchable, which leaves an empty name).
G4String PhysicalVolumeName(const G4String& name)
{
  const std::size_t colon = name.rfind(':');
  if (colon == G4String::npos)
    return name;
  const G4String before = name.substr(0, colon);
  return before.find(':') == G4String::npos ? before : G4String();
}

void LookUp(const G4String& name, std::size_t i)
{
  const G4int count = static_cast<G4int>(i % 3) - 1;
  const G4String physicalName = PhysicalVolumeName(name);
  for (const G4VPhysicalVolume* pv :
       DicomIntersectVolume::GetPhysicalVolumes(name, (i & 1) != 0, count)) {
    if (pv->GetName() != physicalName)
      fuzz::Fault("a physical-volume lookup returned another name");
  }
  for (const G4LogicalVolume* lv :
       DicomIntersectVolume::GetLogicalVolumes(name, (i & 2) != 0, count)) {
    if (lv->GetName() != name)
      fuzz::Fault("a logical-volume lookup returned another name");
  }
}

void SplitAndLookUp(const G4String& text)
{
  const std::vector<G4String> words = DicomIntersectVolume::GetWordsInString(text);
  // Every word ends at a distinct character of the text (or at its end).
  if (words.size() > text.size())
    fuzz::Fault("more words than the text has characters");
  for (const G4String& word : words) {
    if (text.find(word) == G4String::npos)
      fuzz::Fault("a word is not a piece of the text");
  }
  LookUp(text, 0);
  for (std::size_t i = 0; i < words.size() && i < kLookedUpWords; ++i) {
    LookUp(words[i], i + 1);
  }
}

// The text-geometry manager keeps every solid description a command makes;
// a host gives few commands, the fuzzer millions, so they go after each one.
void ForgetSolidDescriptions()
{
  G4tgrVolumeMgr* manager = G4tgrVolumeMgr::GetInstance();
  while (G4tgrSolid* description = manager->FindSolid(":SOLID")) {
    delete description;
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("intersect");
  static const Fixture fixture;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const fuzz::InWorkDirectory inWorkDirectory;
  if (size == 0)
    return 0;
  const G4String text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      SplitAndLookUp(text);
      break;
    case 1:
      G4UImanager::GetUIpointer()->ApplyCommand("/dicom/intersectWithVolume " + text);
      break;
    default:
      G4UImanager::GetUIpointer()->ApplyCommand("/dicom/intersectWithUserVolume " + text);
      ForgetSolidDescriptions();
      break;
  }
  return 0;
}
