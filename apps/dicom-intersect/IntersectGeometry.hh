// The geometry dicom-intersect builds: a world, a container box of the
// phantom's size centred on the world's origin, the phantom as a volume
// parameterised by a G4PhantomParameterisation, and the solids of --place.
// The phantom sits at the origin because the intersection takes solid
// positions relative to the phantom's centre: so a --place position means
// the same as the position of a user-solid command.
#ifndef INTERSECTGEOMETRY_HH
#define INTERSECTGEOMETRY_HH

#include <memory>
#include <string>
#include <vector>

#include "G4RotationMatrix.hh"
#include "PhantomLoader.hh"

class G4LogicalVolume;
class G4Material;
class VoxelParameterisation;
class G4VPhysicalVolume;
class G4VSolid;

class IntersectGeometry
{
 public:
  // `phantom` must outlive the geometry: the parameterisation reads its
  // material indices.
  explicit IntersectGeometry(LoadedPhantom& phantom);
  ~IntersectGeometry();
  IntersectGeometry(const IntersectGeometry&) = delete;
  IntersectGeometry& operator=(const IntersectGeometry&) = delete;

  // Places a solid described as "NAME TYPE POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z
  // PARAMS..." in the world; false with `error` set when the text is not such
  // a description. The text-geometry layer reports a type or parameter list it
  // does not accept.
  bool PlaceSolid(const std::string& description, std::string& error);

 private:
  G4LogicalVolume* MakeLogical(G4VSolid* solid, G4Material* material, const std::string& name);
  G4VPhysicalVolume* KeepPhysical(G4VPhysicalVolume* pv);
  void BuildPhantom(LoadedPhantom& phantom);

  G4Material* worldMaterial = nullptr;
  G4LogicalVolume* worldLogical = nullptr;
  // Rotations handed to placements, which keep pointers to them.
  std::vector<std::unique_ptr<G4RotationMatrix>> rotations;
  std::vector<std::unique_ptr<G4VSolid>> ownSolids;
  std::vector<std::unique_ptr<G4LogicalVolume>> logicals;
  std::unique_ptr<VoxelParameterisation> parameterisation;
  std::vector<std::unique_ptr<G4VPhysicalVolume>> physicals;
};

#endif
