// Abstract physical volume: a logical volume positioned in a mother volume.
//
// The stored rotation is that of the mother's frame as seen from the
// daughter (the "frame" rotation); it is held by pointer, neither copied nor
// owned, and may be null (no rotation). The rotation of the object itself is
// its inverse, so a point p of the daughter is at GetObjectRotationValue()*p +
// GetTranslation() in the mother. Every physical volume registers itself in
// G4PhysicalVolumeStore when constructed and leaves it when deleted.
#ifndef G4VPHYSICALVOLUME_HH
#define G4VPHYSICALVOLUME_HH

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "geomdefs.hh"
#include "globals.hh"

class G4LogicalVolume;
class G4VPVParameterisation;

class G4VPhysicalVolume
{
 public:
  // The mother is not used here: the concrete volumes link themselves into
  // their mother logical volume.
  G4VPhysicalVolume(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                    G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother);
  virtual ~G4VPhysicalVolume();

  G4VPhysicalVolume(const G4VPhysicalVolume&) = delete;
  G4VPhysicalVolume& operator=(const G4VPhysicalVolume&) = delete;

  inline G4bool operator==(const G4VPhysicalVolume& p) const { return this == &p; }

  inline const G4String& GetName() const { return fName; }
  // Renaming invalidates the store's name index, so lookups see the new name.
  void SetName(const G4String& pName);

  inline G4LogicalVolume* GetLogicalVolume() const { return fLogical; }
  inline void SetLogicalVolume(G4LogicalVolume* pLogical) { fLogical = pLogical; }
  inline G4LogicalVolume* GetMotherLogical() const { return fMotherLogical; }
  inline void SetMotherLogical(G4LogicalVolume* pMother) { fMotherLogical = pMother; }

  // The frame rotation pointer as stored (null for no rotation).
  const G4RotationMatrix* GetRotation() const { return fRotation; }
  G4RotationMatrix* GetRotation() { return fRotation; }
  const G4RotationMatrix* GetFrameRotation() const { return fRotation; }
  void SetRotation(G4RotationMatrix* pRot) { fRotation = pRot; }

  // The object rotation: the inverse of the frame rotation, identity if none.
  G4RotationMatrix GetObjectRotationValue() const;
  // Obsolete form of GetObjectRotationValue(): the result points to a single
  // static matrix that the next call overwrites.
  G4RotationMatrix* GetObjectRotation() const;

  const G4ThreeVector GetTranslation() const { return fTranslation; }
  G4ThreeVector GetObjectTranslation() const { return fTranslation; }
  // Just the negated translation (not rotated into the daughter's frame).
  G4ThreeVector GetFrameTranslation() const { return -fTranslation; }
  void SetTranslation(const G4ThreeVector& v) { fTranslation = v; }

  virtual EVolume VolumeType() const = 0;
  virtual G4bool IsMany() const = 0;
  virtual G4int GetCopyNo() const = 0;
  virtual void SetCopyNo(G4int CopyNo) = 0;
  virtual G4bool IsReplicated() const = 0;
  virtual G4bool IsParameterised() const = 0;
  virtual G4VPVParameterisation* GetParameterisation() const = 0;
  virtual void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                                  G4bool& consuming) const = 0;
  virtual G4bool IsRegularStructure() const = 0;
  virtual G4int GetRegularStructureId() const = 0;

  virtual G4int GetMultiplicity() const { return 1; }
  // This stand-in has no overlap sampling: it reports that no overlap was
  // found, as Geant4's base class does.
  virtual G4bool CheckOverlaps(G4int res = 1000, G4double tol = 0., G4bool verbose = true,
                               G4int errMax = 1);

 private:
  G4RotationMatrix* fRotation = nullptr;
  G4ThreeVector fTranslation;
  G4String fName;
  G4LogicalVolume* fLogical = nullptr;
  G4LogicalVolume* fMotherLogical = nullptr;
};

#endif
