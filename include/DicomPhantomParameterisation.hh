// The parameterisation of a voxel phantom placed by DicomPhantomGeometry: a
// G4PhantomParameterisation that owns its material-index array and locates
// a point lying on a voxel face in the voxel its direction leads into.
//
// G4PhantomParameterisation::GetReplicaNo decides whether a point lies on a
// face by comparing its offset from the face, in voxel widths, with the
// surface tolerance times the voxel's half width in mm: for voxels narrower
// than about 1.41 mm (the usual CT voxel) a point exactly on a face, moving
// in the negative direction, is put back in the voxel it is leaving. The
// navigator then takes steps of zero length until it abandons the track,
// or, skipping equal materials, moves the point by a tolerance. Here a
// point is on a face when it lies within half the surface tolerance of it
// (the band in which Geant4's solids answer kSurface), whatever the voxel
// size, and goes to the voxel on the side its direction points to; a
// direction along the face keeps the voxel above it. A point outside the
// grid goes to the nearest voxel.
//
// The copy number of a voxel is ix + nx*iy + nx*ny*iz, its offset in the
// phantom's voxel blocks.
#ifndef DicomPhantomParameterisation_h
#define DicomPhantomParameterisation_h 1

#include <cstddef>
#include <vector>

#include "DicomPhantomExport.hh"
#include "G4PhantomParameterisation.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class DICOM_PHANTOM_API DicomPhantomParameterisation : public G4PhantomParameterisation
{
 public:
  DicomPhantomParameterisation() = default;
  ~DicomPhantomParameterisation() override;
  DicomPhantomParameterisation(const DicomPhantomParameterisation&) = delete;
  DicomPhantomParameterisation& operator=(const DicomPhantomParameterisation&) = delete;

  G4int GetReplicaNo(const G4ThreeVector& localPoint, const G4ThreeVector& localDir) override;

  // Takes the material index of every voxel (one per copy number, an index
  // into the materials set) and hands the parameterisation its array.
  void AdoptMaterialIndices(std::vector<std::size_t> indices);

 private:
  // The voxel index along one axis of a point at `local` (container frame)
  // moving with direction component `direction`.
  G4int IndexAlong(G4double local, G4double direction, G4double wall, G4double half,
                   std::size_t voxels) const;

  std::vector<std::size_t> ownedIndices;
};

#endif
