// How a phantom's voxel axes lie in the patient frame of its series, so that
// the previews can draw every view in the radiological convention whatever
// the Image Orientation and the patient's position on the table.
//
// DICOM's patient frame has x towards the patient's left, y towards the back
// (posterior) and z towards the head. The phantom's X runs along the image
// rows (rowDirection), Y down the columns (columnDirection) and Z along the
// slice normal, their cross product, as the converter stacks the slices.
// Each voxel axis is taken as the patient axis it runs nearest to, with its
// sense: a slightly oblique series is drawn along those axes and labelled by
// them.
#ifndef PATIENTORIENTATION_HH
#define PATIENTORIENTATION_HH

#include <array>

// One of the patient frame's axes, 0 (x), 1 (y) or 2 (z), and a sense
// along it: `reversed` when a voxel index, or a map coordinate, ascends
// towards the axis's negative end (the right, the front, the feet).
struct PatientAxis
{
  int axis = 0;
  bool reversed = false;
};

struct PatientOrientation
{
  // For the voxel axes X, Y and Z, in this order.
  std::array<PatientAxis, 3> voxelAxes{{{0, false}, {1, false}, {2, false}}};
  // False when the phantom's place in the patient frame is not known (no
  // sidecar, or one without Image Orientation): the voxel axes are then
  // taken as a head-first supine axial series has them, as above, and the
  // previews label no edge and say that the orientation is unknown.
  bool known = false;
};

// The orientation of a phantom whose X runs along `row` and Y along
// `column` (the two halves of Image Orientation (Patient)). Unknown when the
// two are not directions across each other (zero, not finite, parallel) or
// when two voxel axes run nearest to the same patient axis (about 45 degrees
// oblique).
PatientOrientation OrientationOf(const std::array<double, 3>& row,
                                 const std::array<double, 3>& column);

// The voxel axis (0 X, 1 Y, 2 Z) that runs along the patient axis
// `wanted.axis`, and whether it runs against the sense `wanted` asks for.
struct VoxelAxis
{
  int axis = 0;
  bool reversed = false;
};
VoxelAxis VoxelAxisAlong(const PatientOrientation& orientation, const PatientAxis& wanted);

// The letter of the patient direction at either end of an axis along which
// a map coordinate runs with that sense: its start ("R", "A" or "H" for
// the axes of the radiological convention) and its end ("L", "P", "F").
const char* PatientDirectionAtStart(const PatientAxis& along);
const char* PatientDirectionAtEnd(const PatientAxis& along);

#endif
