// The head of a text phantom file read back, in one place for the library and
// the tools: the material count, one "index name" pair per material, the voxel
// counts X Y Z, then the X, Y and Z extents (minimum and maximum), any white
// space between values (docs/file-formats.md).
//
// The reader keeps the order of the fields and stops at the first one that
// can't be read; what each value is read as, and what is acceptable, belongs
// to the caller:
// - the source reads one value of the type asked for and tells the text it
//   found when that failed (empty at the end): `using Count`, `using Index`,
//   `using VoxelCount`; `bool Read(T&)` for those types and G4double, `bool
//   ReadName(G4String&)`, `std::string FailedText() const`.
// - the checks see each value as it is read and may refuse it (having said
//   why themselves): `bool Count(Count)`, `bool Material(i, const Index&,
//   const G4String&)`, `bool VoxelCount(axis, VoxelCount)`, `bool
//   Extent(axis, const DicomPhantomHead&)` once both bounds of the axis stand
//   in the head.
// Every value is stored in the head as soon as it is accepted, so a stop
// leaves the values read before it; the source is left just after the last
// word read (the first voxel value when the whole head was read).
#ifndef DicomPhantomHeadReader_h
#define DicomPhantomHeadReader_h 1

#include <cstddef>
#include <optional>
#include <string>

#include "globals.hh"
#include "phantom/DicomPhantomHead.hh"

// Where reading stopped and why.
struct DicomPhantomHeadStop
{
  enum class Field
  {
    MaterialCount,
    MaterialIndex,
    MaterialName,
    VoxelCount,
    Extent,
  };
  Field field;
  // The material's position for a material field, the axis (0 to 2) for a
  // voxel count or an extent.
  std::size_t item = 0;
  // For an extent: false for the minimum, true for the maximum.
  G4bool upper = false;
  // True when a check refused a value it could read (and reported it);
  // false when the value could not be read.
  G4bool refused = false;
  // The text found where the value was expected, empty at the end.
  std::string text;
};

namespace DicomPhantomHeadReader
{
namespace Detail
{
template <class Source>
DicomPhantomHeadStop Failed(const Source& source, DicomPhantomHeadStop::Field field,
                            std::size_t item = 0, G4bool upper = false)
{
  return {field, item, upper, false, source.FailedText()};
}

inline DicomPhantomHeadStop Refused(DicomPhantomHeadStop::Field field, std::size_t item = 0)
{
  return {field, item, false, true, {}};
}

template <class Source, class Checks>
std::optional<DicomPhantomHeadStop> ReadMaterials(Source& source, Checks& checks,
                                                  DicomPhantomHead& head)
{
  using Field = DicomPhantomHeadStop::Field;
  typename Source::Count count{};
  if (!source.Read(count)) {
    return Failed(source, Field::MaterialCount);
  }
  if (!checks.Count(count)) {
    return Refused(Field::MaterialCount);
  }
  // Nothing is reserved: the count may promise far more than the file holds.
  std::size_t position = 0;
  for (typename Source::Count i = 0; i < count; ++i, ++position) {
    typename Source::Index index{};
    if (!source.Read(index)) {
      return Failed(source, Field::MaterialIndex, position);
    }
    G4String name;
    if (!source.ReadName(name)) {
      return Failed(source, Field::MaterialName, position);
    }
    if (!checks.Material(position, index, name)) {
      return Refused(Field::MaterialName, position);
    }
    head.materialNames.push_back(name);
  }
  return std::nullopt;
}

template <class Source, class Checks>
std::optional<DicomPhantomHeadStop> ReadVoxelCounts(Source& source, Checks& checks,
                                                    DicomPhantomHead& head)
{
  using Field = DicomPhantomHeadStop::Field;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    typename Source::VoxelCount count{};
    if (!source.Read(count)) {
      return Failed(source, Field::VoxelCount, axis);
    }
    if (!checks.VoxelCount(axis, count)) {
      return Refused(Field::VoxelCount, axis);
    }
    head.voxels[axis] = static_cast<G4int>(count);
  }
  return std::nullopt;
}

template <class Source, class Checks>
std::optional<DicomPhantomHeadStop> ReadExtents(Source& source, Checks& checks,
                                                DicomPhantomHead& head)
{
  using Field = DicomPhantomHeadStop::Field;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (const G4bool upper : {false, true}) {
      G4double bound = 0.;
      if (!source.Read(bound)) {
        return Failed(source, Field::Extent, axis, upper);
      }
      head.extents[2 * axis + (upper ? 1 : 0)] = bound;
    }
    if (!checks.Extent(axis, head)) {
      return Refused(Field::Extent, axis);
    }
  }
  return std::nullopt;
}
}  // namespace Detail

// Reads the head into `head`; nothing when every field was read and accepted.
template <class Source, class Checks>
std::optional<DicomPhantomHeadStop> Read(Source& source, Checks& checks, DicomPhantomHead& head)
{
  if (auto stop = Detail::ReadMaterials(source, checks, head)) {
    return stop;
  }
  if (auto stop = Detail::ReadVoxelCounts(source, checks, head)) {
    return stop;
  }
  return Detail::ReadExtents(source, checks, head);
}
}  // namespace DicomPhantomHeadReader

#endif
