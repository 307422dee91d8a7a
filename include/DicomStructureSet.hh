// RT Structure Sets: the regions of interest (ROIs) a planning system drew on
// a CT series, read from their DICOM file, and their voxels on a phantom's
// grid.
//
// Reading. A structure set is a DICOM file of Modality RTSTRUCT, read with
// the converter's own element reader (the same framings, transfer syntaxes
// and nesting guard as the slices). Of each ROI it keeps the number, name
// and Referenced Frame of Reference UID (Structure Set ROI Sequence), the
// display colour (ROI Contour Sequence) and the interpreted type (RT ROI
// Observations Sequence), and its CLOSED_PLANAR contours as points in the
// patient frame (mm). Contours of other geometric types (POINT,
// OPEN_PLANAR, OPEN_NONPLANAR) enclose no volume: they are counted per ROI
// in `leftOut` and noted, not kept. A file is refused, with a problem that
// names it, when it is not a structure set, its framing can't be walked,
// or a contour is not what it says: a Number of Contour Points other than
// the points Contour Data holds, a coordinate that is not a finite number
// within 10 m of the patient frame's origin, more than kLargestContourPoints
// points in one contour or kLargestTotalPoints in the file.
//
// Rasterizing. A voxel belongs to an ROI when its centre lies inside the
// ROI's contours on the voxel's layer, by the even-odd rule over all of
// them, so that a contour inside another is a hole and separate contours
// are islands. Each contour is taken to the layer whose slab holds it: the
// layer k whose centre plane lies within half a layer of the contour's
// plane, a contour exactly half a layer between two going to the upper one
// (w in [k - 1/2, k + 1/2), w the contour's distance from layer 0's centre
// plane in layers). Contours off every layer of the grid, and contours that
// do not lie in one image plane (their points more than a tenth of a layer
// apart along the slice direction), are counted and left out. A layer
// without contours holds none of the ROI's voxels: nothing is interpolated
// between layers. In the plane a voxel centre on a contour's edge belongs
// to the voxel on the edge's lower side along the row and the column (a
// square whose corners sit on voxel centres holds as many voxels as its
// area in voxels), so that two ROIs sharing an edge never both take its
// voxels. The grid is any the conversion writes: compressed voxels (their
// centres and sizes, as the sidecar gives them) and any orientation of the
// image plane.
#ifndef DicomStructureSet_h
#define DicomStructureSet_h 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DicomPhantomExport.hh"

class DicomVoxelPhantom;

struct DicomStructureSet
{
  // More than this many points in one contour (a fine outline of a whole
  // body has a few thousand) or in the whole file are refused: such a file
  // is damaged or hostile, and the points alone would take gigabytes.
  static constexpr std::size_t kLargestContourPoints = 100000;
  static constexpr std::size_t kLargestTotalPoints = 4000000;

  using Point = std::array<double, 3>;
  // A CLOSED_PLANAR contour: its points in order, the last joined to the first.
  struct Contour
  {
    std::vector<Point> points;
  };
  struct Roi
  {
    int number = 0;
    std::string name;
    std::string interpretedType;  // "EXTERNAL", "ORGAN", "PTV"...; empty when not given
    std::optional<std::array<int, 3>> colour;  // ROI Display Color, 0 to 255 each
    std::string frameOfReferenceUID;
    std::vector<Contour> contours;
    // Contours of a type that encloses no volume, left out: how many of
    // each ("POINT", "OPEN_PLANAR"...), in the order first met.
    std::vector<std::pair<std::string, std::size_t>> leftOut;
  };

  std::string file;  // as the caller named it
  std::string sopInstanceUID;
  std::string label;  // Structure Set Label (3006,0002)
  std::string studyInstanceUID;
  // The frame the ROIs are drawn in: the Frame of Reference UID of the
  // Referenced Frame of Reference Sequence (the ROIs' own when it has none).
  std::string frameOfReferenceUID;
  // The series the structure set was drawn on (RT Referenced Series).
  std::vector<std::string> referencedSeriesUIDs;
  std::vector<Roi> rois;  // in the order of the Structure Set ROI Sequence
  // One line for each kind of content left out ("ROI 4 (Marker): 1 POINT
  // contour left out"), for the caller's report.
  std::vector<std::string> notes;

  // The ROI of that name (names compare exactly), or null.
  DICOM_PHANTOM_API const Roi* Find(const std::string& name) const;
};

struct DicomStructureSetReading
{
  std::optional<DicomStructureSet> set;
  std::string problem;  // why the file was refused, naming it; empty when read
  // The file says it is a structure set (its Modality or SOP Class), read
  // or refused; false for any other file.
  bool structureSet = false;
};

// Reads the structure set at `path`, which problems name `fileName`.
DICOM_PHANTOM_API DicomStructureSetReading ReadDicomStructureSet(const std::string& path,
                                                                 const std::string& fileName);

// Why `set` can't be used with a series of the given Frame of Reference UID
// ("rtstruct.dcm is drawn in the frame of reference 1.2.3, the series is in
// 1.2.4"), naming both; empty when they agree. A series without a Frame of
// Reference UID can't be matched: that is refused too.
DICOM_PHANTOM_API std::string DicomStructureFrameMismatch(const DicomStructureSet& set,
                                                          const std::string& seriesFrameUID);

// A phantom's voxel grid in the patient frame, as its sidecar gives it:
// voxel (x, y, z) has its centre at firstVoxelCentre + x * voxelSize[0] *
// rowDirection + y * voxelSize[1] * columnDirection + z * voxelSize[2] *
// sliceDirection (x along a row, y down the image, z the layers). The
// directions need not be axes of the patient frame, nor exactly unit.
struct DicomStructureGrid
{
  int nx = 0, ny = 0, nz = 0;
  std::array<double, 3> firstVoxelCentre{};
  std::array<double, 3> rowDirection{1, 0, 0};
  std::array<double, 3> columnDirection{0, 1, 0};
  std::array<double, 3> sliceDirection{0, 0, 1};
  std::array<double, 3> voxelSize{1, 1, 1};

  // Why no voxel can be placed on it (no voxels, a size that is not
  // positive and finite, directions that span no volume); empty when it is
  // usable.
  DICOM_PHANTOM_API std::string Unusable() const;
};

// The grid of a phantom read back (ReadDicomVoxelPhantom), from the patient
// frame of its sidecar; empty when it has none.
DICOM_PHANTOM_API std::optional<DicomStructureGrid> DicomStructureGridOf(
    const DicomVoxelPhantom& phantom);

// One ROI's voxels on a grid, as runs along X: every voxel of row y of
// layer z from xBegin up to xEnd (excluded). Runs come in ascending z, then
// y, then x, and never overlap or touch.
struct DicomStructureMask
{
  struct Run
  {
    std::int32_t z, y, xBegin, xEnd;
  };
  int roiNumber = 0;
  std::string name;
  std::vector<Run> runs;
  std::size_t contoursUsed = 0;
  std::size_t contoursOffGrid = 0;     // in no layer's slab, or outside the grid
  std::size_t contoursNotInPlane = 0;  // not in one image plane

  DICOM_PHANTOM_API std::uint64_t VoxelCount() const;
  // A byte per voxel of the grid, (z * ny + y) * nx + x: 1 inside, 0 outside.
  DICOM_PHANTOM_API std::vector<std::uint8_t> Voxels(const DicomStructureGrid& grid) const;
};

// Each ROI of the set on the grid, in the set's order; the layers are shared
// out over `threads` threads (0: one per core). The grid must be usable.
DICOM_PHANTOM_API std::vector<DicomStructureMask> RasterizeDicomStructures(
    const DicomStructureSet& set, const DicomStructureGrid& grid, unsigned int threads = 0);

#endif
