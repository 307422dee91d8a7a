#include "PatientOrientation.hh"

#include <cmath>

namespace
{
using Vector = std::array<double, 3>;

// Directions shorter than this, or a cross product this small against the
// lengths it comes from, give no frame.
constexpr double kLeast = 1e-3;

Vector Cross(const Vector& a, const Vector& b)
{
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Length(const Vector& v)
{
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The patient axis the direction runs nearest to, with its sense.
PatientAxis NearestAxis(const Vector& direction)
{
  int nearest = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::abs(direction[axis]) > std::abs(direction[nearest])) {
      nearest = axis;
    }
  }
  return {nearest, direction[nearest] < 0.0};
}

// "R" and "L" along x, "A" and "P" along y, "F" and "H" along z: the
// patient directions at the negative and the positive end of each axis.
const char* const kNegativeEnd[] = {"R", "A", "F"};
const char* const kPositiveEnd[] = {"L", "P", "H"};
}  // namespace

PatientOrientation OrientationOf(const Vector& row, const Vector& column)
{
  const Vector normal = Cross(row, column);
  const double rowLength = Length(row), columnLength = Length(column);
  if (!std::isfinite(Length(normal)) || rowLength < kLeast || columnLength < kLeast ||
      Length(normal) < kLeast * rowLength * columnLength) {
    return {};
  }
  PatientOrientation orientation;
  orientation.voxelAxes = {NearestAxis(row), NearestAxis(column), NearestAxis(normal)};
  const auto& axes = orientation.voxelAxes;
  orientation.known =
      axes[0].axis != axes[1].axis && axes[1].axis != axes[2].axis && axes[0].axis != axes[2].axis;
  if (!orientation.known) {
    return {};
  }
  return orientation;
}

VoxelAxis VoxelAxisAlong(const PatientOrientation& orientation, const PatientAxis& wanted)
{
  for (int voxelAxis = 0; voxelAxis < 3; ++voxelAxis) {
    const PatientAxis& along = orientation.voxelAxes[static_cast<std::size_t>(voxelAxis)];
    if (along.axis == wanted.axis) {
      return {voxelAxis, along.reversed != wanted.reversed};
    }
  }
  return {wanted.axis, wanted.reversed};
}

const char* PatientDirectionAtStart(const PatientAxis& along)
{
  return along.reversed ? kPositiveEnd[along.axis] : kNegativeEnd[along.axis];
}

const char* PatientDirectionAtEnd(const PatientAxis& along)
{
  return along.reversed ? kNegativeEnd[along.axis] : kPositiveEnd[along.axis];
}
