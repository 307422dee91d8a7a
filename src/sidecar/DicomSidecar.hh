// The patient-frame sidecar of a phantom file: a small JSON object beside
// "NAME.tvox" and "NAME.tvoxb" ("NAME.json"; "ALL.json" for the merged pair)
// with what a planning or dose-comparison host needs and the phantom format
// can't hold: where the phantom lies in the patient frame of its series, and
// which DICOM files it was made from, in stacking order.
//
// Every figure comes from the slices' own attributes: one a file does not
// hold is written as null, never guessed. The JSON library stays inside this
// class (and the library): hosts read the sidecar with whatever they use.
#ifndef DicomSidecar_h
#define DicomSidecar_h 1

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "DicomVoxelPhantom.hh"
#include "globals.hh"

struct DicomSliceAttributes;

class DicomSidecar
{
 public:
  // One slice of the phantom: its file, the attributes read from that file
  // alone (no other slice's values stand in), the Z the phantom used and
  // its thickness (per slice the one its phantom used, merged the file's
  // Slice Thickness; unset without one).
  struct Slice
  {
    G4String file;
    std::optional<G4String> sopInstanceUID;
    std::optional<G4String> seriesInstanceUID;
    std::optional<G4String> studyInstanceUID;
    std::optional<G4String> frameOfReferenceUID;
    std::optional<G4String> modality;
    std::optional<std::array<G4double, 3>> imagePosition;
    std::optional<std::array<G4double, 6>> imageOrientation;
    G4double z = 0.;
    std::optional<G4double> thickness;

    static Slice Of(const G4String& file, const DicomSliceAttributes& attributes, G4double z,
                    std::optional<G4double> thickness);
  };

  // The phantom as written: its pixel grid before compression, the spacing
  // of the pixels ("x" between columns: Pixel Spacing's second value; "y"
  // between rows: its first), the voxels along Z and the calibration used.
  struct Phantom
  {
    G4int columns = 0;
    G4int rows = 0;
    G4int compression = 1;
    G4int voxelsZ = 1;
    G4double pixelSpacingX = 0.;
    G4double pixelSpacingY = 0.;
    // The Z extent of the phantom, for the voxel size along Z.
    G4double zMin = 0.;
    G4double zMax = 0.;
    // How a merged phantom's layers were made: the distance between the
    // slices' positions (of two slices or more, not resampled), or the
    // spacing the stack was resampled to along Z and the lowest layer's Z.
    // Unset otherwise.
    std::optional<G4double> sliceSpacing;
    std::optional<G4double> resampledSpacing;
    std::optional<G4double> firstLayerZ;
    G4String calibrationFile;
    G4String calibrationState;  // "usable", "missing" or "unusable"
    // CT numbers beyond the calibration's ends took the nearest end's
    // density (--clamp).
    G4bool clamped = false;
    // What the voxels outside the field of view (padding) were given: the
    // first material at the calibration's lowest density.
    G4String paddingMaterial;
    G4double paddingDensity = 0.;
    std::vector<G4String> phantomFiles;
  };

  // The slices in the order of the phantom's Z layers (the first is layer 0).
  DicomSidecar(Phantom phantom, std::vector<Slice> stacked);

  // The sidecar's text: indented JSON ending in a line break.
  std::string Text() const;
  // Writes the text to `path` under a temporary name, then renames it.
  struct Written
  {
    G4bool written = false;
    G4bool created = false;  // the temporary file was created
    std::string reason;      // the system's text when not written
  };
  Written Write(const std::string& path) const;

  // The centre of the phantom's first voxel in the patient frame (mm): the
  // first slice's Image Position (the centre of its first pixel) moved to
  // the middle of the first compression x compression block, and, for a
  // resampled stack, along the slice normal to the lowest layer. Unset
  // without Image Position, and, for blocks of more than one pixel or a
  // layer off the first slice, without Image Orientation.
  std::optional<std::array<G4double, 3>> FirstVoxelCentre() const;

  // What a phantom reader takes from a sidecar: the voxel counts, the
  // extents in the phantom frame at full precision (X and Y from the pixels,
  // their spacing and the compression, Z from the slices' positions and
  // thicknesses, each as the head forms them) and, when the sidecar holds the first voxel
  // centre and both directions, the patient frame.
  struct ReadBack
  {
    std::array<G4int, 3> voxels{};
    std::array<G4double, 6> extents{};
    std::optional<DicomPatientFrame> frame;
  };
  // The sidecar at `path`: nothing, with `problem` empty, when there is no
  // such file or it is no sidecar (not JSON, or an object of another
  // format); nothing, with `problem` saying why, when it can't be used
  // (unreadable, another version, a value missing or of the wrong kind).
  static std::optional<ReadBack> Read(const std::string& path, std::string& problem);

  // Adds (or replaces) the key `key` of the sidecar at `path` with the JSON
  // value `value` (its text), keeping every other key and its order;
  // rewritten under a temporary name. Why it could not, empty when done.
  static std::string Record(const std::string& path, const std::string& key,
                            const std::string& value);

 private:
  Phantom phantom;
  std::vector<Slice> slices;
};

#endif
