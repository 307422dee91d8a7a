// The world a phantom tool places a phantom in: a cube of vacuum around
// the phantom (wherever its frame puts it) and the points the tool shoots
// from, and the tissue materials file that lies beside a phantom.
#ifndef PHANTOMWORLD_HH
#define PHANTOMWORLD_HH

#include <string>
#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

class DicomVoxelPhantom;
class G4LogicalVolume;

// The "DicomMaterials.txt" beside the phantom (in it, for a folder); empty
// when there is none.
G4String TissueMaterialsBeside(const std::string& phantomPath);

// A world of G4_Galactic centred on the origin that holds the phantom in
// either frame and every point given, with room to spare.
G4LogicalVolume* MakeVacuumWorld(const DicomVoxelPhantom& phantom,
                                 const std::vector<G4ThreeVector>& points);

#endif
