// The head of a voxel phantom made of Z slices: voxel counts, the box it
// fills and its material names in material-index order.
//
// Two producers fill it: the converter sets every field itself for each slice
// it merges, and the stream constructor reads the head of a text phantom file
// (material count; index word and name per material; voxel counts X Y Z; then
// X min, X max, Y min, Y max, Z min, Z max, any white space between values).
// The stream constructor echoes what it reads to G4cout and checks every
// material name against Geant4's material table; it leaves the stream at the
// first voxel value. A head that ends early or holds a word where a number
// belongs stops the reading there with a warning; what was not read stays zero
// (no names, zero counts and bounds).
//
// Headers of slices that touch in Z add up with operator+ / operator+=, after
// checking that the two slices share the voxel grid, the X and Y extent and the
// materials, and that they are contiguous in Z. Add() does the same for a
// named slice and returns what did not fit, so that its caller can refuse it;
// AddLayers() leaves Z to its caller.
#ifndef DicomPhantomZSliceHeader_h
#define DicomPhantomZSliceHeader_h 1

#include <fstream>
#include <vector>

#include "DicomPhantomExport.hh"
#include "globals.hh"

class DICOM_PHANTOM_API DicomPhantomZSliceHeader
{
 public:
  DicomPhantomZSliceHeader() = default;
  explicit DicomPhantomZSliceHeader(std::ifstream& fin);
  DicomPhantomZSliceHeader(const DicomPhantomZSliceHeader& rhs) = default;
  DicomPhantomZSliceHeader& operator=(const DicomPhantomZSliceHeader& rhs) = default;
  ~DicomPhantomZSliceHeader() = default;

  // True when Geant4's material table holds a material of exactly this name.
  G4bool CheckMaterialExists(const G4String& mateName) const;

  G4int GetVoxelsX() const { return voxelsX; }
  G4int GetVoxelsY() const { return voxelsY; }
  G4int GetVoxelsZ() const { return voxelsZ; }
  G4double GetXMin() const { return xMin; }
  G4double GetYMin() const { return yMin; }
  G4double GetZMin() const { return zMin; }
  G4double GetXMax() const { return xMax; }
  G4double GetYMax() const { return yMax; }
  G4double GetZMax() const { return zMax; }
  std::vector<G4String> GetMaterialNames() const { return materialNames; }

  void SetVoxelsX(G4int val) { voxelsX = val; }
  void SetVoxelsY(G4int val) { voxelsY = val; }
  void SetVoxelsZ(G4int val) { voxelsZ = val; }
  void SetXMin(G4double val) { xMin = val; }
  void SetYMin(G4double val) { yMin = val; }
  void SetZMin(G4double val) { zMin = val; }
  void SetXMax(G4double val) { xMax = val; }
  void SetYMax(G4double val) { yMax = val; }
  void SetZMax(G4double val) { zMax = val; }
  void SetMaterialNames(const std::vector<G4String>& names) { materialNames = names; }

  // Merges the header of a slice directly above or below this one. Every
  // mismatch is written to G4cerr and reported through G4Exception; should
  // the handler return, the result keeps this header's X-Y grid and materials.
  DicomPhantomZSliceHeader operator+(const DicomPhantomZSliceHeader& rhs) const;
  void operator+=(const DicomPhantomZSliceHeader& rhs);
  // += with the header of slice `sliceName`, which the reports name (empty:
  // "the slice added"). Returns one text per mismatch, each naming the slice
  // and what differs; empty when the slice fits.
  std::vector<G4String> Add(const DicomPhantomZSliceHeader& rhs, const G4String& sliceName);
  // Add for a slice whose place in Z its caller sets (a stack placed by its
  // slices' positions): the grid, the X and Y extent and the materials are
  // checked, the Z counts summed, and the Z bounds stay as they are.
  std::vector<G4String> AddLayers(const DicomPhantomZSliceHeader& rhs, const G4String& sliceName);

 private:
  // The voxel grid, the X and Y extent and the materials checked, with the
  // text of each mismatch.
  std::vector<G4String> CheckSameGrid(const DicomPhantomZSliceHeader& rhs,
                                      const G4String& slice) const;
  // Each check reports every mismatch it finds and adds its text to `misfits`;
  // `slice` names the slice added.
  void CheckVoxelGridMatches(const DicomPhantomZSliceHeader& rhs, const G4String& slice,
                             std::vector<G4String>& misfits) const;
  void CheckExtentsMatch(const DicomPhantomZSliceHeader& rhs, const G4String& slice,
                         std::vector<G4String>& misfits) const;
  void CheckMaterialsMatch(const DicomPhantomZSliceHeader& rhs, const G4String& slice,
                           std::vector<G4String>& misfits) const;
  void CheckContiguousInZ(const DicomPhantomZSliceHeader& rhs, const G4String& slice,
                          std::vector<G4String>& misfits) const;
  DicomPhantomZSliceHeader MergedWith(const DicomPhantomZSliceHeader& rhs, const G4String& slice,
                                      std::vector<G4String>& misfits) const;

  G4int voxelsX = 0;
  G4int voxelsY = 0;
  G4int voxelsZ = 0;
  G4double xMin = 0.;
  G4double yMin = 0.;
  G4double zMin = 0.;
  G4double xMax = 0.;
  G4double yMax = 0.;
  G4double zMax = 0.;
  std::vector<G4String> materialNames;
};

#endif
