// Three-vectors of the patient frame (mm, or direction cosines) as the
// attributes give them, and the few operations the placement of slices and
// of contours needs on them.
#ifndef DicomVectors_h
#define DicomVectors_h 1

#include <array>
#include <cmath>

namespace DicomVectors
{
using Vector = std::array<double, 3>;

inline Vector Cross(const Vector& a, const Vector& b)
{
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Dot(const Vector& a, const Vector& b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double Length(const Vector& v)
{
  return std::sqrt(Dot(v, v));
}
}  // namespace DicomVectors

#endif
