// A UI messenger that intersects the voxel phantom of the running geometry
// with a solid and writes the voxels lying wholly inside it, with their
// material indices and densities, to the sub-phantom file ("phantom.tvoxp"
// in the working directory unless the host names another).
//
// Two commands, both usable in the Idle state only:
//   /dicom/intersectWithUserVolume POS_X POS_Y POS_Z ANG_X ANG_Y ANG_Z
//                                  SOLID_TYPE SOLID_PARAM_1 (SOLID_PARAM_2 ...)
//     builds a solid of the text-geometry kind, placed at the position (mm)
//     and rotated by the angles (rad) about X, then Y, then Z;
//   /dicom/intersectWithVolume VOLUME_NAME
//     takes the solid of the logical volume and the placement of the physical
//     volume of that name.
// The solid's position is taken relative to the phantom's centre; the
// phantom's own placement in the geometry is not consulted.
//
// Solids, volumes, materials and the parameterisation belong to Geant4; the
// messenger owns its two commands and the sub-phantom writer, which owns the
// output stream and the flag buffer.
#ifndef DicomIntersectVolume_h
#define DicomIntersectVolume_h 1

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DicomPhantomExport.hh"
#include "G4UImessenger.hh"
#include "globals.hh"

class G4UIcommand;
class G4UIcmdWithAString;
class G4LogicalVolume;
class G4VPhysicalVolume;
class G4PhantomParameterisation;
class DicomSubPhantomWriter;

// A phantom parameterisation that keeps its voxels' material indices in a
// form of its own (2 bytes a voxel, say), with no array of Geant4's
// (GetMaterialIndices() null, ComputeMaterial overridden), derives from this
// too: the intersection asks it for the index of each voxel it writes.
class DICOM_PHANTOM_API DicomMaterialIndexSource
{
 public:
  virtual ~DicomMaterialIndexSource() = default;
  // The material index (into the parameterisation's materials) of voxel
  // `copyNo`.
  virtual std::size_t MaterialIndexOf(std::size_t copyNo) const = 0;
};

class DICOM_PHANTOM_API DicomIntersectVolume : public G4UImessenger
{
 public:
  DicomIntersectVolume();
  ~DicomIntersectVolume() override;

  DicomIntersectVolume(const DicomIntersectVolume&) = delete;
  DicomIntersectVolume& operator=(const DicomIntersectVolume&) = delete;

  void SetNewValue(G4UIcommand* command, G4String newValues) override;
  // The status G4UImanager::ApplyCommand gives a command that wrote no
  // sub-phantom: one refused (too few words, a solid it can't make, a volume
  // or the phantom not found), and one whose file could not be created or
  // written. Either fails as a Geant4 command fails (CommandFailed), with
  // the UI manager's warning giving the last report's description.
  static constexpr G4int kCommandRefused = 1;
  static constexpr G4int kSubPhantomNotWritten = 2;
  // False when the last command wrote no sub-phantom (refused, or its file
  // could not be written; each reported): the file keeps what it held. The
  // same user-solid words given again reuse the solid built for them.
  G4bool SubPhantomWritten() const;
  // Writes the sub-phantom file of the phantom's voxels that `inside` flags
  // (a byte per voxel by copy number, non-zero inside: an RT structure's
  // mask, say), in the file format of the solid commands; false, reported,
  // when there is no phantom, the flags are not one per voxel, or the file
  // could not be written.
  G4bool WriteSubPhantomOfVoxels(const std::vector<std::uint8_t>& inside);
  // The sub-phantom file the next commands write: "phantom.tvoxp" until a
  // host names another (a path; relative ones from the working directory).
  void SetSubPhantomFileName(const G4String& fileName);
  const G4String& GetSubPhantomFileName() const;

  // Splits a parameter line at blanks; a word in double quotes may hold
  // blanks and loses its quotes. Quoting mistakes are reported.
  static std::vector<G4String> GetWordsInString(const G4String& stemp);

  // Physical volumes named `name`, optionally followed by ":copyNo", in store
  // order. `exists`: finding none is an error; `count`: the number expected,
  // -1 for any.
  static std::vector<G4VPhysicalVolume*> GetPhysicalVolumes(const G4String& name, G4bool exists,
                                                            G4int count);
  // Logical volumes named exactly `name`, in store order.
  static std::vector<G4LogicalVolume*> GetLogicalVolumes(const G4String& name, G4bool exists,
                                                         G4int count);
  // True for the parameterised volume of a voxel phantom (regular structure
  // id 1); never for a replica.
  static G4bool IsPhantomVolume(G4VPhysicalVolume* pv);
  // The parameterisation of the last phantom volume in the store, or null.
  static G4PhantomParameterisation* GetPhantomParam(G4bool mustExist);

 private:
  std::unique_ptr<G4UIcmdWithAString> userVolumeCommand;
  std::unique_ptr<G4UIcmdWithAString> volumeNameCommand;
  // Tests the voxels and writes the sub-phantom file.
  std::unique_ptr<DicomSubPhantomWriter> writer;
};

#endif
