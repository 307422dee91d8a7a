// The solid an intersection command tests the voxels against, and where it
// lies in the phantom's frame. The user-solid command's solid is built from
// its words with Geant4's text-geometry classes, after every word has been
// checked; the named-volume command takes the solid of the logical volume
// and the placement of the physical volume of that name. Faults are reported
// with the origins hosts have always seen (the messenger's SetNewValue and
// lookups), and leave no solid.
#ifndef DicomIntersectSolid_h
#define DicomIntersectSolid_h 1

#include <optional>
#include <vector>

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4VPhysicalVolume;
class G4VSolid;

namespace DicomIntersectSolid
{
// Takes a point q of the phantom's frame into the solid's frame as
// rotation * q + translation.
struct Placement
{
  G4RotationMatrix rotation;
  G4ThreeVector translation;
};

// A solid (Geant4's, never deleted here) and its placement.
struct Placed
{
  const G4VSolid* solid = nullptr;
  Placement placement;
};

// From all the words of the user-solid command: POS_X POS_Y POS_Z (mm)
// ANG_X ANG_Y ANG_Z (rad) SOLID_TYPE SOLID_PARAM_1 (SOLID_PARAM_2 ...).
// Nothing when words are missing or wrong, or the type is unknown (the
// text-geometry layer reports that).
std::optional<Placed> FromUserSolidWords(const std::vector<G4String>& words);
// From the logical and the physical volume named `name`; with several
// physical volumes of that name (reported) the first is taken.
std::optional<Placed> FromNamedVolume(const G4String& name);

// The placement of the user-solid command's words, whose first six were
// checked to be numbers: rotations about X, then Y, then Z.
Placement UserSolidPlacement(const std::vector<G4String>& words);
// The placement of a physical volume: its frame rotation and translation.
Placement VolumePlacement(const G4VPhysicalVolume& pv);
}  // namespace DicomIntersectSolid

#endif
