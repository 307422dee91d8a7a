// RT Dose files read back into dose grids, framed by the converter's element
// reader (the item tree: every length checked against the file before a
// value is held, sequences skipped): the grid from Image Position and
// Orientation, Pixel Spacing and Grid Frame Offset Vector, the dose from the
// pixels and Dose Grid Scaling.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "DicomRTDose.hh"
#include "dose/DicomDoseAttributes.hh"
#include "io/DicomInputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
using namespace DicomDoseAttributes;

// A grid read from one file, with the kind of dose it holds.
struct ReadGrid
{
  DicomDoseGrid grid;
  // ERROR marks a file whose values are uncertainties; ReadDicomRTDose checks it.
  std::string doseType;
};

// Explicit VR Big Endian, the one transfer syntax for which US values and pixels are read high
// byte first here.
const char* const kBigEndianSyntax = "1.2.840.10008.1.2.2";
const gdcm::Tag kSliceThickness(0x0018, 0x0050);

// The data set read, and its byte order.
struct DoseDataSet
{
  DicomItemNode root;
  bool bigEndian = false;
};

// Thrown by the steps below with what is wrong; reported once.
struct Refusal
{
  // Worded to follow the path in ReportRead's message.
  std::string what;
};

// A count of 0 accepts any number of values, though at least one, as NumbersOf returns nothing for
// an empty element.
std::vector<double> Numbers(const DoseDataSet& set, const gdcm::Tag& tag, const char* name,
                            std::size_t count)
{
  const std::optional<std::vector<double>> numbers = NumbersOf(set.root, tag);
  if (!numbers || (count != 0 && numbers->size() != count)) {
    throw Refusal{std::string(name) + " missing or not " +
                  (count != 0 ? std::to_string(count) + " numbers" : "numbers")};
  }
  return *numbers;
}

// A value that is not 2 bytes long is refused as missing too.
std::uint16_t US(const DoseDataSet& set, const gdcm::Tag& tag, const char* name)
{
  const std::optional<std::uint16_t> value = USOf(set.root, tag, set.bigEndian);
  if (!value) {
    throw Refusal{std::string(name) + " missing"};
  }
  return *value;
}

// The frames' spacing and direction along the normal from Grid Frame Offset
// Vector: evenly spaced, relative to the first frame (starting at 0) or as
// positions along the normal (starting at the first frame's).
double FrameSpacing(const std::vector<double>& offsets, std::size_t frames)
{
  // This comes first because front() and back() below need values; the caller gives at least one
  // frame.
  if (offsets.size() != frames) {
    throw Refusal{"Grid Frame Offset Vector holds " + std::to_string(offsets.size()) +
                  " values for " + std::to_string(frames) + " frames"};
  }
  // 0 tells GeometryOf that the offsets give no spacing.
  if (frames == 1) {
    return 0.;
  }
  // Taken from both ends, so that the rounding of one offset is shared out over all steps. Offsets
  // 0, -3, -6 give -3.
  const double step = (offsets.back() - offsets.front()) / static_cast<double>(frames - 1);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const double expected = offsets.front() + step * static_cast<double>(frame);
    // Each offset is held against its place counted from the first, so small errors can't add up
    // unseen. Offsets 0, 2, 5 give a step of 2.5 and fail at the second frame. A step of 0 would
    // put all frames in one plane.
    if (std::fabs(offsets[frame] - expected) > 1e-3 || step == 0.) {
      throw Refusal{"Grid Frame Offset Vector is not evenly spaced"};
    }
  }
  return step;
}

DicomVolumeGeometry GeometryOf(const DoseDataSet& set, std::size_t frames)
{
  DicomVolumeGeometry geometry;
  const std::vector<double> position =
      Numbers(set, Tags::kImagePosition, "Image Position (Patient)", 3);
  const std::vector<double> orientation =
      Numbers(set, Tags::kImageOrientation, "Image Orientation (Patient)", 6);
  const std::vector<double> spacing = Numbers(set, Tags::kPixelSpacing, "Pixel Spacing", 2);
  // Columns come first because they count the voxels along a row, the fastest running index of the
  // pixels.
  geometry.voxels = {US(set, Tags::kColumns, "Columns"), US(set, Tags::kRows, "Rows"), frames};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    geometry.firstVoxelCentre[axis] = position[axis];
    geometry.rowDirection[axis] = orientation[axis];
    geometry.columnDirection[axis] = orientation[axis + 3];
  }
  // The normal follows from the row and column directions, so the loop above has to set them
  // first.
  const std::array<double, 3> normal = geometry.ImageNormal();
  double step = 0.;
  // Several frames need the vector; a single frame may do without it, but one that is there must
  // hold exactly one value.
  if (frames > 1 || NumbersOf(set.root, Tags::kGridFrameOffsetVector)) {
    step = FrameSpacing(Numbers(set, Tags::kGridFrameOffsetVector, "Grid Frame Offset Vector", 0),
                        frames);
  }
  // Frames running against the normal turn the slice direction round, so the voxel size stays
  // positive and the pixels keep their order. A step of -3 gives a size of 3 along the reversed
  // normal.
  const double sense = step < 0. ? -1. : 1.;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    geometry.sliceDirection[axis] = sense * normal[axis];
  }
  const std::optional<std::vector<double>> thickness = NumbersOf(set.root, kSliceThickness);
  // Pixel Spacing gives the distance between rows first, which is the size along y: 2\3 becomes 3
  // along x and 2 along y. Slice Thickness only serves a single frame, which has no step, and 1 mm
  // stands in when that is absent too.
  geometry.voxelSize = {spacing[1], spacing[0],
                        step != 0.
                            ? std::fabs(step)
                            : (thickness && thickness->size() == 1 ? thickness->front() : 1.)};
  return geometry;
}

std::vector<double> DoseOf(const DoseDataSet& set, std::size_t count)
{
  const std::uint16_t bits = US(set, Tags::kBitsAllocated, "Bits Allocated");
  const std::uint16_t representation = US(set, Tags::kPixelRepresentation, "Pixel Representation");
  if ((bits != 16 && bits != 32) || representation > 1) {
    throw Refusal{"pixels of " + std::to_string(bits) + " bits, representation " +
                  std::to_string(representation) + ": RT Dose pixels are 16 or 32 bits"};
  }
  const double scaling = Numbers(set, Tags::kDoseGridScaling, "Dose Grid Scaling", 1).front();
  const std::string* value = set.root.Value(Key(Tags::kPixelData));
  if (value == nullptr) {
    throw Refusal{"no uncompressed Pixel Data"};
  }
  const std::size_t bytes = bits / 8;
  // Dividing the length avoids the overflow that count times bytes could have. Bytes beyond the
  // last pixel are accepted and ignored.
  if (value->size() / bytes < count) {
    throw Refusal{"Pixel Data of " + std::to_string(value->size()) + " bytes for " +
                  std::to_string(count) + " pixels of " + std::to_string(bits) + " bits"};
  }
  // Held only now that the file is known to have pixels for it, so wrong Rows or Columns can't ask
  // for a huge vector.
  std::vector<double> dose(count);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(value->data());
  for (std::size_t voxel = 0; voxel < count; ++voxel) {
    std::uint32_t raw = 0;
    for (std::size_t byte = 0; byte < bytes; ++byte) {
      // The bytes 01 02 give 0x0201 = 513 in little-endian order and 0x0102 = 258 in big-endian
      // order.
      const std::size_t shift = 8 * (set.bigEndian ? bytes - 1 - byte : byte);
      raw |= static_cast<std::uint32_t>(data[voxel * bytes + byte]) << shift;
    }
    // The cast to the pixel's own width brings back the sign: 16 bits of 0xFFFF are -1 when signed
    // and 65535 when not.
    const double pixel =
        bits == 16 ? (representation ? static_cast<std::int16_t>(raw) : static_cast<double>(raw))
                   : (representation ? static_cast<std::int32_t>(raw) : static_cast<double>(raw));
    dose[voxel] = pixel * scaling;
  }
  return dose;
}

const DicomItemTree::Schema& DoseSchema()
{
  static const DicomItemTree::Schema schema = [] {
    DicomItemTree::Schema kept;
    kept.sequences[0] = {};
    // The elements the steps of this reader look up; a tag newly read by them has to be added here
    // as well.
    for (const gdcm::Tag& tag :
         {Tags::kSopClassUID, Tags::kPatientName, Tags::kPatientID, Tags::kStudyInstanceUID,
          Tags::kImagePosition, Tags::kImageOrientation, Tags::kFrameOfReferenceUID,
          Tags::kNumberOfFrames, Tags::kRows, Tags::kColumns, Tags::kPixelSpacing,
          Tags::kBitsAllocated, Tags::kPixelRepresentation, Tags::kDoseUnits, Tags::kDoseType,
          Tags::kGridFrameOffsetVector, Tags::kDoseGridScaling, Tags::kPixelData,
          kSliceThickness}) {
      kept.values.insert(Key(tag));
    }
    return kept;
  }();
  return schema;
}

// Reads one file, dose or uncertainty alike, and throws a Refusal at the first thing wrong. The
// kind of file and its units are checked before any geometry or pixels are worked out.
ReadGrid ReadOne(const std::string& path)
{
  std::error_code error;
  // With the error code a path that can't be examined returns false instead of throwing, and is
  // refused like a missing file.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw Refusal{"no such file, or not a regular file"};
  }
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw Refusal{"can't open the file"};
  }
  DicomItemTree::Result tree = DicomItemTree::Read(file.get(), DoseSchema(), path);
  if (!tree.problem.empty()) {
    throw Refusal{tree.problem};
  }
  DoseDataSet set{std::move(tree.root), tree.transferSyntaxUID == kBigEndianSyntax};
  // An absent element becomes an empty text and is refused like a wrong one.
  if (TextOf(set.root, Tags::kSopClassUID).value_or("") != kRTDoseStorageUID) {
    throw Refusal{"SOP Class UID is not RT Dose Storage"};
  }
  if (TextOf(set.root, Tags::kDoseUnits).value_or("") != "GY") {
    throw Refusal{"Dose Units not GY"};
  }
  std::size_t frames = 1;
  if (const std::optional<std::vector<double>> count = NumbersOf(set.root, Tags::kNumberOfFrames)) {
    // The bounds are checked before the conversion to an integer, which is undefined for values
    // out of range. Without the element there is one frame.
    if (count->size() != 1 || !(count->front() >= 1.) || count->front() > 1e6) {
      throw Refusal{"Number of Frames not a count"};
    }
    frames = static_cast<std::size_t>(count->front());
  }
  DicomDoseReference reference;
  reference.studyInstanceUID = TextOf(set.root, Tags::kStudyInstanceUID).value_or("");
  reference.frameOfReferenceUID = TextOf(set.root, Tags::kFrameOfReferenceUID).value_or("");
  reference.patientName = TextOf(set.root, Tags::kPatientName).value_or("");
  reference.patientID = TextOf(set.root, Tags::kPatientID).value_or("");
  // The pixels are checked against the grid before a dose is held for it.
  const DicomVolumeGeometry geometry = GeometryOf(set, frames);
  std::vector<double> dose = DoseOf(set, geometry.VoxelCount());
  ReadGrid read{DicomDoseGrid(geometry, reference), TextOf(set.root, Tags::kDoseType).value_or("")};
  // DoseOf was given the geometry's voxel count, so the vector replacing the grid's zeros has the
  // same size.
  read.grid.Dose() = std::move(dose);
  return read;
}

void ReportRead(const std::string& path, const std::string& what)
{
  G4ExceptionDescription description;
  description << "RT Dose " << path << ": " << what;
  DicomReport::Issue(DicomOrigin::kReadDicomRTDose, DicomCode::kNotAnRTDose, FatalException,
                     description);
}
}  // namespace

std::optional<DicomDoseGrid> ReadDicomRTDose(const std::string& path)
{
  // Names the file being worked on, so that a failure in either one is reported under its own
  // path.
  std::string current = path;
  try {
    ReadGrid dose = ReadOne(path);
    current = DicomRTDoseUncertaintyPath(path);
    std::error_code error;
    // A dose without an uncertainty file is complete as it is, but one that is there and can't be
    // used refuses the dose as well.
    if (std::filesystem::exists(current, error)) {
      ReadGrid uncertainty = ReadOne(current);
      const std::string mismatch =
          DicomDoseGridMismatch(dose.grid.Geometry(), uncertainty.grid.Geometry());
      if (uncertainty.doseType != "ERROR" || !mismatch.empty()) {
        throw Refusal{"the uncertainty beside " + path + " is " +
                      (mismatch.empty() ? "of Dose Type " + uncertainty.doseType + ", not ERROR"
                                        : "on another grid: " + mismatch)};
      }
      // An ERROR file keeps its uncertainties where a dose file keeps its doses, so its dose
      // vector is what is moved over.
      dose.grid.Uncertainty() = std::move(uncertainty.grid.Dose());
    }
    // A member of a local object is not moved on return by itself; without std::move the whole
    // grid would be copied.
    return std::move(dose.grid);
  }
  catch (const Refusal& refusal) {
    ReportRead(current, refusal.what);
  }
  catch (const std::bad_alloc&) {
    // A grid that matches its file can still be more than memory holds, and this ends as a
    // reported failure too.
    ReportRead(current, "out of memory");
  }
  return std::nullopt;
}
