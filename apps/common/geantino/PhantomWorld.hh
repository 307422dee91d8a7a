// The world a phantom tool places a phantom in: a cube of vacuum around
// the phantom (wherever its frame puts it) and the points the tool shoots
// from, with the phantom's geometry built in it; the tissue materials file
// that lies beside a phantom, and the frame a tool's --frame names.
#ifndef PHANTOMWORLD_HH
#define PHANTOMWORLD_HH

#include <memory>
#include <string>
#include <vector>

#include "DicomPhantomGeometry.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class DicomVoxelPhantom;
class G4VPhysicalVolume;

// The "DicomMaterials.txt" beside the phantom (in it, for a folder); empty
// when there is none.
G4String TissueMaterialsBeside(const std::string& phantomPath);

// The phantom's geometry built into a world of G4_Galactic centred on the
// origin that holds the phantom in either frame and every point given, with
// room to spare, and that world placed; geometry and world null when the
// geometry is not built.
struct PhantomInWorld
{
  std::unique_ptr<DicomPhantomGeometry> geometry;
  G4VPhysicalVolume* world = nullptr;
};
PhantomInWorld PlacePhantomInVacuum(const DicomVoxelPhantom& phantom,
                                    const std::vector<G4ThreeVector>& points,
                                    const DicomPhantomGeometryOptions& options);

// Sets options.frame from a --frame word, "phantom" or "patient"; false
// (options unchanged) for any other word.
bool ParseGeometryFrame(const std::string& word, DicomPhantomGeometryOptions& options);

#endif
