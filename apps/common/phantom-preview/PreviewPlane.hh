// The planes of a phantom's voxel grid that a preview draws, in the three
// views of the radiological convention, the patient seen from the feet or
// from the front:
//   axial    a plane across the body: the patient's right on the left of the
//            map, the front (anterior) at the top;
//   coronal  a plane parallel to the front of the body: the patient's right
//            on the left, the head at the top;
//   sagittal a plane from the front to the back: the front on the left, the
//            head at the top.
// Where the voxel axes lie in the patient frame comes from the phantom's
// PatientOrientation. Without one the phantom is drawn as a head-first
// supine axial series lies: axial planes are Z slices with voxel column 0
// on the left and row 0 at the top, coronal planes voxel rows with X across
// and the highest Z at the top, sagittal planes voxel columns with row 0 on
// the left and the highest Z at the top.
// Planes are numbered from 0 along the voxel axis they cut, in the order of
// its voxels, whichever way it runs in the patient.
#ifndef PREVIEWPLANE_HH
#define PREVIEWPLANE_HH

#include <cstddef>
#include <optional>
#include <string>

#include "DicomVoxelPhantom.hh"
#include "PatientOrientation.hh"

enum class PreviewView
{
  Axial,
  Coronal,
  Sagittal
};

// "axial", "coronal", "sagittal".
const char* ViewName(PreviewView view);
// The view of that name; empty for any other word.
std::optional<PreviewView> ParseViewName(const std::string& name);

// How a plane's voxels lie in its map: the voxel shown at the map's top-left
// corner and the steps through the voxel arrays for one voxel across and one
// down (negative along an axis drawn against its voxel order). Lengths are the plane's
// physical size in mm, which sets the map's proportions.
struct PlaneGrid
{
  std::size_t acrossVoxels = 1, downVoxels = 1;
  double acrossLength = 1.0, downLength = 1.0;
  std::ptrdiff_t topLeft = 0;
  std::ptrdiff_t acrossStep = 0, downStep = 0;
};

// How the view lies in the voxel grid: the voxel axis (0 X, 1 Y, 2 Z) that
// runs across its maps, the one that runs down, whether each runs against
// the map's sense (its last voxel drawn first), and the axis its planes cut;
// and the patient direction of each map edge ("R", "L", "A", "P", "H", "F").
struct ViewAxes
{
  VoxelAxis across, down;
  int normal = 2;
  const char* left = "";
  const char* right = "";
  const char* top = "";
  const char* bottom = "";
};
ViewAxes AxesOf(const PatientOrientation& orientation, PreviewView view);

// The view whose planes are the phantom's own Z slices (axial for an axial
// series).
PreviewView ViewOfZSlices(const PatientOrientation& orientation);

// Plane `plane` (< PlaneCount) of the view.
PlaneGrid GridOf(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                 PreviewView view, std::size_t plane);

// The number of planes of the view: the voxels along the axis it cuts.
std::size_t PlaneCount(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                       PreviewView view);

// What one plane of the view is called: "slice" along Z, "plane" otherwise.
const char* PlaneNoun(PreviewView view);
// "axial slice 7", "coronal plane 3", "sagittal plane 0".
std::string PlaneLabel(PreviewView view, std::size_t plane);
// Where the plane lies along the axis it cuts: "Z 10 to 12.5 mm".
std::string PlanePositionText(const DicomVoxelPhantom& phantom,
                              const PatientOrientation& orientation, PreviewView view,
                              std::size_t plane);
// The whole phantom along that axis: "Z 0 to 40 mm".
std::string ViewRangeText(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                          PreviewView view);

// Numbers as the phantom files write them (6 significant digits), or shorter.
std::string FormatNumber(double value, int significantDigits = 6);

#endif
