#include "PreviewPlane.hh"

#include <cmath>
#include <sstream>

namespace
{
// One axis of the voxel grid: its voxels, extent and step through the voxel arrays.
struct Axis
{
  char name = 'X';
  std::size_t voxels = 1;
  double min = 0.0, max = 0.0;
  std::ptrdiff_t step = 1;

  // The physical length that sets a map's proportions. An extent that gives
  // none (zero, reversed or not finite, which only a hand-made file has)
  // falls back to the voxel count, so that such a phantom still draws.
  double Length() const
  {
    const double length = max - min;
    return std::isfinite(length) && length > 0.0 ? length : static_cast<double>(voxels);
  }
  double PlaneMin(std::size_t plane) const
  {
    return min + (max - min) / static_cast<double>(voxels) * static_cast<double>(plane);
  }
  double PlaneMax(std::size_t plane) const
  {
    return plane + 1 == voxels ? max : PlaneMin(plane + 1);
  }
};

// Voxel axis 0 (X), 1 (Y) or 2 (Z).
Axis AxisOf(const DicomVoxelPhantom& phantom, int voxelAxis)
{
  switch (voxelAxis) {
    case 0:
      return {'X', phantom.voxelsX, phantom.xMin, phantom.xMax, 1};
    case 1:
      return {'Y', phantom.voxelsY, phantom.yMin, phantom.yMax,
              static_cast<std::ptrdiff_t>(phantom.voxelsX)};
    default:
      return {'Z', phantom.voxelsZ, phantom.zMin, phantom.zMax,
              static_cast<std::ptrdiff_t>(phantom.LayerVoxelCount())};
  }
}

// The view in the patient frame: the patient axis its planes cut and the
// axes across and down its maps, with the sense of the radiological
// convention (x towards the left, y towards the back, z towards the head).
struct ViewInPatient
{
  int normal;
  PatientAxis across, down;
};

ViewInPatient PatientAxesOf(PreviewView view)
{
  constexpr PatientAxis kRightToLeft{0, false}, kFrontToBack{1, false}, kHeadToFeet{2, true};
  switch (view) {
    case PreviewView::Coronal:
      return {1, kRightToLeft, kHeadToFeet};
    case PreviewView::Sagittal:
      return {0, kFrontToBack, kHeadToFeet};
    default:
      return {2, kRightToLeft, kFrontToBack};
  }
}

// The axis that the view's planes cut.
Axis NormalAxis(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                PreviewView view)
{
  return AxisOf(phantom, AxesOf(orientation, view).normal);
}

// A map with `across` running left to right and `down` top to bottom, each
// from its last voxel when it runs reversed.
PlaneGrid MakeGrid(const Axis& across, bool acrossReversed, const Axis& down, bool downReversed,
                   std::ptrdiff_t plane)
{
  const auto lastOf = [](const Axis& axis) {
    return static_cast<std::ptrdiff_t>(axis.voxels - 1) * axis.step;
  };
  PlaneGrid grid;
  grid.acrossVoxels = across.voxels;
  grid.downVoxels = down.voxels;
  grid.acrossLength = across.Length();
  grid.downLength = down.Length();
  grid.acrossStep = acrossReversed ? -across.step : across.step;
  grid.downStep = downReversed ? -down.step : down.step;
  grid.topLeft = plane + (acrossReversed ? lastOf(across) : 0) + (downReversed ? lastOf(down) : 0);
  return grid;
}
}  // namespace

const char* ViewName(PreviewView view)
{
  switch (view) {
    case PreviewView::Coronal:
      return "coronal";
    case PreviewView::Sagittal:
      return "sagittal";
    default:
      return "axial";
  }
}

std::optional<PreviewView> ParseViewName(const std::string& name)
{
  for (const PreviewView view : {PreviewView::Axial, PreviewView::Coronal, PreviewView::Sagittal}) {
    if (name == ViewName(view)) {
      return view;
    }
  }
  return std::nullopt;
}

ViewAxes AxesOf(const PatientOrientation& orientation, PreviewView view)
{
  const ViewInPatient inPatient = PatientAxesOf(view);
  ViewAxes axes;
  axes.across = VoxelAxisAlong(orientation, inPatient.across);
  axes.down = VoxelAxisAlong(orientation, inPatient.down);
  axes.normal = VoxelAxisAlong(orientation, {inPatient.normal, false}).axis;
  axes.left = PatientDirectionAtStart(inPatient.across);
  axes.right = PatientDirectionAtEnd(inPatient.across);
  axes.top = PatientDirectionAtStart(inPatient.down);
  axes.bottom = PatientDirectionAtEnd(inPatient.down);
  return axes;
}

PreviewView ViewOfZSlices(const PatientOrientation& orientation)
{
  for (const PreviewView view : {PreviewView::Axial, PreviewView::Coronal, PreviewView::Sagittal}) {
    if (AxesOf(orientation, view).normal == 2) {
      return view;
    }
  }
  return PreviewView::Axial;
}

PlaneGrid GridOf(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                 PreviewView view, std::size_t plane)
{
  const ViewAxes axes = AxesOf(orientation, view);
  const std::ptrdiff_t planeStart =
      static_cast<std::ptrdiff_t>(plane) * AxisOf(phantom, axes.normal).step;
  return MakeGrid(AxisOf(phantom, axes.across.axis), axes.across.reversed,
                  AxisOf(phantom, axes.down.axis), axes.down.reversed, planeStart);
}

std::size_t PlaneCount(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                       PreviewView view)
{
  return NormalAxis(phantom, orientation, view).voxels;
}

const char* PlaneNoun(PreviewView view)
{
  return view == PreviewView::Axial ? "slice" : "plane";
}

std::string PlaneLabel(PreviewView view, std::size_t plane)
{
  return std::string(ViewName(view)) + " " + PlaneNoun(view) + " " + std::to_string(plane);
}

std::string PlanePositionText(const DicomVoxelPhantom& phantom,
                              const PatientOrientation& orientation, PreviewView view,
                              std::size_t plane)
{
  const Axis axis = NormalAxis(phantom, orientation, view);
  return std::string(1, axis.name) + " " + FormatNumber(axis.PlaneMin(plane)) + " to " +
         FormatNumber(axis.PlaneMax(plane)) + " mm";
}

std::string ViewRangeText(const DicomVoxelPhantom& phantom, const PatientOrientation& orientation,
                          PreviewView view)
{
  const Axis axis = NormalAxis(phantom, orientation, view);
  return std::string(1, axis.name) + " " + FormatNumber(axis.min) + " to " +
         FormatNumber(axis.max) + " mm";
}

std::string FormatNumber(double value, int significantDigits)
{
  std::ostringstream text;
  text.precision(significantDigits);
  text << value;
  return text.str();
}
