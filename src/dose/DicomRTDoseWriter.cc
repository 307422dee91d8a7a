// RT Dose files written through GDCM: the modules of the RT Dose IOD
// (Patient, General Study, RT Series, Frame of Reference, General
// Equipment, General Image, Image Plane, Image Pixel, Multi-frame, RT Dose,
// SOP Common) for one dose grid, its pixels unsigned 32-bit with one Dose
// Grid Scaling.
#include "DicomRTDose.hh"

#include <gdcmFileMetaInformation.h>
#include <gdcmItem.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "dose/DicomDoseAttributes.hh"
#include "io/DicomOutputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
using namespace DicomDoseAttributes;

constexpr const char* kUncertaintySuffix = "-uncertainty";
// Pixels are 16 bits and run up to this value at the largest dose: below
// 65535 with room for the rounding of the scaling's decimal string. (32-bit
// pixels would keep more of the low doses, but dicom3tools' dciodvfy, the
// checker of the IOD, can't read them.)
constexpr double kLargestPixel = 65000.;
// A DS or IS element is at most 65534 bytes in explicit VR.
constexpr std::size_t kLargestTextValue = 65534;

void ReportDose(const char* code, const std::string& path, const std::string& what)
{
  G4ExceptionDescription description;
  description << "RT Dose " << path << ": " << what;
  DicomReport::Issue(DicomOrigin::kWriteDicomRTDose, code, FatalException, description);
}

// What is written in place of the CT's identifiers: the CT's own or, as the
// options allow, new ones.
struct Identifiers
{
  std::string study;
  std::string frame;
  std::string series;
};

std::string NewUID()
{
  gdcm::UIDGenerator generator;
  // Generate() hands back a pointer into the generator, so the text must be copied into the
  // returned string before the generator goes out of scope.
  return generator.Generate();
}

// Takes study and frame of reference from the CT and makes a new series UID. WriteDicomRTDose
// calls this once for both files, so dose and uncertainty share study, frame and series even when
// the UIDs are new.
std::optional<Identifiers> IdentifiersOf(const std::string& path, const DicomDoseGrid& grid,
                                         const DicomRTDoseOptions& options)
{
  Identifiers identifiers{grid.Reference().studyInstanceUID, grid.Reference().frameOfReferenceUID,
                          NewUID()};
  for (auto [uid, name] : {std::pair{&identifiers.study, "Study Instance UID"},
                           std::pair{&identifiers.frame, "Frame of Reference UID"}}) {
    if (!uid->empty()) {
      continue;
    }
    if (!options.newUIDsWhenMissing) {
      ReportDose(DicomCode::kMissingUID, path,
                 std::string("the CT's ") + name +
                     " is not known (not in the phantom's sidecar): a dose without it can't be "
                     "placed on the CT");
      return std::nullopt;
    }
    *uid = NewUID();
  }
  return identifiers;
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// +1 or -1: the frames' direction along the image normal (row x column);
// 0 when they are not along it.
int FrameSense(const DicomVolumeGeometry& geometry)
{
  // For unit vectors this is the cosine between normal and slice step. A tolerance of 1e-4 on it
  // admits a tilt of about 0.8 degrees; the sign tells whether the frames run with the normal or
  // against it.
  const double along = Dot(geometry.ImageNormal(), geometry.sliceDirection);
  return std::fabs(std::fabs(along) - 1.) < 1e-4 ? (along > 0. ? 1 : -1) : 0;
}

// Offsets are measured along the image normal from the first frame: with a voxel size of 2.5 and a
// sense of -1, frames 1 and 2 stand at -2.5 and -5. GridProblem refuses a sense of 0, which would
// put every frame at 0.
std::vector<double> FrameOffsets(const DicomVolumeGeometry& geometry)
{
  std::vector<double> offsets(geometry.voxels[2]);
  for (std::size_t frame = 0; frame < offsets.size(); ++frame) {
    offsets[frame] = FrameSense(geometry) * static_cast<double>(frame) * geometry.voxelSize[2];
  }
  return offsets;
}

// Why the values can't be written as an RT Dose; empty when they can.
std::string GridProblem(const DicomVolumeGeometry& geometry, const std::vector<double>& values)
{
  if (geometry.VoxelCount() == 0 || values.size() != geometry.VoxelCount()) {
    return "the grid has no voxels, or not one value for each";
  }
  // Rows and Columns are 16-bit elements; PutPixels casts to that width, where 65536 would become
  // 0.
  if (geometry.voxels[0] > 65535 || geometry.voxels[1] > 65535) {
    return "more than 65535 rows or columns";
  }
  if (FrameSense(geometry) == 0) {
    return "the slices do not step along the image normal (row x column direction)";
  }
  // This text grows with the number of frames. With DS values of the full 16 characters and a
  // separator between them, 3855 frames fill the element exactly: 3855 * 16 + 3854 = 65534.
  if (DecimalStrings(FrameOffsets(geometry)).size() > kLargestTextValue) {
    return std::to_string(geometry.voxels[2]) + " frames: more offsets than one element holds";
  }
  for (std::size_t voxel = 0; voxel < values.size(); ++voxel) {
    // The negated comparison also catches NaN, which compares false with everything; positive
    // infinity passes it and falls to isfinite. Scale depends on this test, as such values have no
    // unsigned pixel.
    if (!(values[voxel] >= 0.) || !std::isfinite(values[voxel])) {
      return "voxel " + std::to_string(voxel) + " holds " + std::to_string(values[voxel]) +
             " Gy: a dose is finite and not negative";
    }
  }
  return {};
}

// The scaling as written (its decimal string read back) and the pixels on it.
struct ScaledPixels
{
  std::string scalingText;
  std::vector<std::uint16_t> pixels;
};

ScaledPixels Scale(const std::vector<double>& values)
{
  double largest = 0.;
  for (const double value : values) {
    largest = std::max(largest, value);
  }
  ScaledPixels scaled;
  // A grid of zeros takes a scaling of 1, since 0 / 65000 would turn the division below into 0 /
  // 0. Otherwise the largest dose lands near pixel 65000: 65 Gy gives a scaling of 0.001.
  scaled.scalingText = DecimalString(largest > 0. ? largest / kLargestPixel : 1.);
  // Dividing by the scaling a reader will parse from the file, not by the unrounded quotient,
  // keeps the rounding of the text out of pixel times scaling.
  const double scaling = std::strtod(scaled.scalingText.c_str(), nullptr);
  scaled.pixels.resize(values.size());
  for (std::size_t voxel = 0; voxel < values.size(); ++voxel) {
    // Rounding to the nearest pixel keeps a dose within half a step: at a scaling of 0.001, 32.5
    // Gy becomes 32500, give or take 0.0005 Gy. The cast needs the text to lower the scaling by
    // less than about 0.8 percent, the room between 65000 and 65535.
    scaled.pixels[voxel] = static_cast<std::uint16_t>(std::lround(values[voxel] / scaling));
  }
  return scaled;
}

std::string Now(const char* format)
{
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // UTC, to agree with the +0000 that PutInstance writes as timezone offset; the two must change
  // together.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// The empty strings are elements that DICOM wants present even when the value is unknown, so these
// lines can't be dropped for having nothing to say.
void PutPatientAndStudy(gdcm::DataSet& set, const DicomDoseGrid& grid, const Identifiers& ids)
{
  PutText(set, Tags::kPatientName, gdcm::VR::PN, grid.Reference().patientName);
  PutText(set, Tags::kPatientID, gdcm::VR::LO, grid.Reference().patientID);
  PutText(set, gdcm::Tag(0x0010, 0x0030), gdcm::VR::DA, "");  // Patient's Birth Date
  PutText(set, gdcm::Tag(0x0010, 0x0040), gdcm::VR::CS, "");  // Patient's Sex
  PutText(set, Tags::kStudyInstanceUID, gdcm::VR::UI, ids.study);
  PutText(set, gdcm::Tag(0x0008, 0x0020), gdcm::VR::DA, "");  // Study Date
  PutText(set, gdcm::Tag(0x0008, 0x0030), gdcm::VR::TM, "");  // Study Time
  PutText(set, gdcm::Tag(0x0008, 0x0050), gdcm::VR::SH, "");  // Accession Number
  PutText(set, gdcm::Tag(0x0008, 0x0090), gdcm::VR::PN, "");  // Referring Physician's Name
  PutText(set, gdcm::Tag(0x0020, 0x0010), gdcm::VR::SH, "");  // Study ID
}

void PutSeriesAndFrame(gdcm::DataSet& set, const Identifiers& ids,
                       const DicomRTDoseOptions& options)
{
  PutText(set, Tags::kModality, gdcm::VR::CS, "RTDOSE");
  PutText(set, Tags::kSeriesInstanceUID, gdcm::VR::UI, ids.series);
  PutText(set, gdcm::Tag(0x0020, 0x0011), gdcm::VR::IS, "");  // Series Number
  PutText(set, gdcm::Tag(0x0008, 0x103E), gdcm::VR::LO, options.seriesDescription);
  PutText(set, gdcm::Tag(0x0008, 0x1070), gdcm::VR::PN, "");  // Operators' Name
  PutText(set, Tags::kFrameOfReferenceUID, gdcm::VR::UI, ids.frame);
  PutText(set, gdcm::Tag(0x0020, 0x1040), gdcm::VR::LO, "");  // Position Reference Indicator
  PutText(set, gdcm::Tag(0x0008, 0x0070), gdcm::VR::LO, "DicomPhantom");  // Manufacturer
}

void PutImagePlane(gdcm::DataSet& set, const DicomVolumeGeometry& geometry)
{
  const auto& first = geometry.firstVoxelCentre;
  PutText(set, Tags::kImagePosition, gdcm::VR::DS, DecimalStrings({first[0], first[1], first[2]}));
  const auto& row = geometry.rowDirection;
  const auto& column = geometry.columnDirection;
  PutText(set, Tags::kImageOrientation, gdcm::VR::DS,
          DecimalStrings({row[0], row[1], row[2], column[0], column[1], column[2]}));
  // Pixel Spacing gives the distance between rows first, which is the step along the column
  // direction: voxel sizes of 2, 3 and 5 are written here as 3, then 2.
  PutText(set, Tags::kPixelSpacing, gdcm::VR::DS,
          DecimalStrings({geometry.voxelSize[1], geometry.voxelSize[0]}));
  PutText(set, gdcm::Tag(0x0018, 0x0050), gdcm::VR::DS, DecimalString(geometry.voxelSize[2]));
}

void PutPixels(gdcm::DataSet& set, const DicomVolumeGeometry& geometry, const ScaledPixels& scaled)
{
  PutUS(set, gdcm::Tag(0x0028, 0x0002), 1);  // Samples per Pixel
  PutText(set, gdcm::Tag(0x0028, 0x0004), gdcm::VR::CS, "MONOCHROME2");
  PutText(set, Tags::kNumberOfFrames, gdcm::VR::IS, std::to_string(geometry.voxels[2]));
  // Frame Increment Pointer: tells a reader that the frames are spaced by the Grid Frame Offset
  // Vector, so that element has to be written as well.
  PutAT(set, gdcm::Tag(0x0028, 0x0009), Tags::kGridFrameOffsetVector);
  PutUS(set, Tags::kRows, static_cast<std::uint16_t>(geometry.voxels[1]));
  PutUS(set, Tags::kColumns, static_cast<std::uint16_t>(geometry.voxels[0]));
  PutUS(set, Tags::kBitsAllocated, 16);
  PutUS(set, gdcm::Tag(0x0028, 0x0101), 16);  // Bits Stored
  // High Bit is Bits Stored minus one. These elements and the representation of 0 (unsigned)
  // describe the std::uint16_t of ScaledPixels and must change with it, as must the factor 2 in
  // the byte count below.
  PutUS(set, gdcm::Tag(0x0028, 0x0102), 15);  // High Bit
  PutUS(set, Tags::kPixelRepresentation, 0);
  PutText(set, Tags::kGridFrameOffsetVector, gdcm::VR::DS, DecimalStrings(FrameOffsets(geometry)));
  PutText(set, Tags::kDoseGridScaling, gdcm::VR::DS, scaled.scalingText);
  gdcm::DataElement pixels(Tags::kPixelData);
  pixels.SetVR(gdcm::VR::OW);
  // The bytes go out as they lie in memory, which on a little-endian host matches the transfer
  // syntax set in WriteOne. Two bytes per pixel also keep the length even, as DICOM requires.
  pixels.SetByteValue(reinterpret_cast<const char*>(scaled.pixels.data()),
                      static_cast<std::uint32_t>(scaled.pixels.size() * 2));
  set.Replace(pixels);
}

void PutDose(gdcm::DataSet& set, bool uncertainty, const DicomRTDoseOptions& options)
{
  PutText(set, Tags::kDoseUnits, gdcm::VR::CS, "GY");
  PutText(set, Tags::kDoseType, gdcm::VR::CS, uncertainty ? "ERROR" : "PHYSICAL");
  // The plan's instance UID decides both the summation type and the sequence below, so PLAN is
  // never written without the reference to its plan.
  const bool planned = !options.referencedPlanInstanceUID.empty();
  PutText(set, gdcm::Tag(0x3004, 0x000A), gdcm::VR::CS, planned ? "PLAN" : "PLAN_OVERVIEW");
  if (planned) {
    gdcm::Item item;
    item.SetVLToUndefined();
    PutText(item.GetNestedDataSet(), gdcm::Tag(0x0008, 0x1150), gdcm::VR::UI,
            options.referencedPlanClassUID);
    PutText(item.GetNestedDataSet(), gdcm::Tag(0x0008, 0x1155), gdcm::VR::UI,
            options.referencedPlanInstanceUID);
    gdcm::SmartPointer<gdcm::SequenceOfItems> plans = new gdcm::SequenceOfItems;
    plans->SetLengthToUndefined();
    plans->AddItem(item);
    gdcm::DataElement sequence(gdcm::Tag(0x300C, 0x0002));
    sequence.SetVR(gdcm::VR::SQ);
    sequence.SetValue(*plans);
    sequence.SetVLToUndefined();
    set.Replace(sequence);
  }
  if (!options.comment.empty()) {
    // An LO value holds at most 64 characters; a comment of 70 loses its last 6.
    PutText(set, gdcm::Tag(0x3004, 0x0006), gdcm::VR::LO, options.comment.substr(0, 64));
  }
}

void PutInstance(gdcm::DataSet& set, const std::string& sopInstance, int number)
{
  PutText(set, Tags::kSopClassUID, gdcm::VR::UI, kRTDoseStorageUID);
  PutText(set, Tags::kSopInstanceUID, gdcm::VR::UI, sopInstance);
  const std::string date = Now("%Y%m%d"), time = Now("%H%M%S");
  PutText(set, gdcm::Tag(0x0008, 0x0012), gdcm::VR::DA, date);  // Instance Creation Date
  PutText(set, gdcm::Tag(0x0008, 0x0013), gdcm::VR::TM, time);
  PutText(set, gdcm::Tag(0x0008, 0x0023), gdcm::VR::DA, date);  // Content Date
  PutText(set, gdcm::Tag(0x0008, 0x0033), gdcm::VR::TM, time);
  PutText(set, gdcm::Tag(0x0008, 0x0201), gdcm::VR::SH, "+0000");  // Timezone Offset
  PutText(set, gdcm::Tag(0x0020, 0x0013), gdcm::VR::IS, std::to_string(number));
}

// Checks the grid, builds the whole data set in memory and only then opens the output, so a
// refused grid never touches the path.
bool WriteOne(const std::string& path, const DicomDoseGrid& grid, const Identifiers& ids,
              bool uncertainty, const DicomRTDoseOptions& options)
{
  const std::vector<double>& values = uncertainty ? grid.Uncertainty() : grid.Dose();
  const std::string problem = GridProblem(grid.Geometry(), values);
  if (!problem.empty()) {
    ReportDose(DicomCode::kBadDoseGrid, path, (uncertainty ? "uncertainty: " : "") + problem);
    return false;
  }
  gdcm::Writer writer;
  gdcm::DataSet& set = writer.GetFile().GetDataSet();
  const std::string sopInstance = NewUID();
  PutPatientAndStudy(set, grid, ids);
  PutSeriesAndFrame(set, ids, options);
  PutImagePlane(set, grid.Geometry());
  PutPixels(set, grid.Geometry(), Scale(values));
  PutDose(set, uncertainty, options);
  PutInstance(set, sopInstance, uncertainty ? 2 : 1);
  gdcm::FileMetaInformation& meta = writer.GetFile().GetHeader();
  meta.SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  DicomOutputFile::TextFile file(path);
  if (!file.IsOpen()) {
    ReportDose(DicomCode::kCantCreateFile, path, file.Reason());
    return false;
  }
  // The file meta information's SOP class and instance come from the data set.
  writer.SetCheckFileMetaInformation(true);
  writer.SetStream(file.Stream());
  if (!writer.Write() || !file.Commit()) {
    ReportDose(DicomCode::kCantWriteFile, path, file.Reason());
    return false;
  }
  return true;
}
}  // namespace

// The ending is matched in lower case only: "dose.dcm" and "dose" both give
// "dose-uncertainty.dcm", but "dose.DCM" gives "dose.DCM-uncertainty.dcm". A name of just ".dcm"
// counts as having no ending.
std::string DicomRTDoseUncertaintyPath(const std::string& dosePath)
{
  const std::string ending = ".dcm";
  const bool hasEnding =
      dosePath.size() > ending.size() &&
      dosePath.compare(dosePath.size() - ending.size(), ending.size(), ending) == 0;
  const std::string stem =
      hasEnding ? dosePath.substr(0, dosePath.size() - ending.size()) : dosePath;
  return stem + kUncertaintySuffix + ending;
}

bool WriteDicomRTDose(const std::string& path, const DicomDoseGrid& grid,
                      const DicomRTDoseOptions& options)
{
  bool written = false;
  const G4String failure = DicomReport::UnlessOutOfMemory(
      DicomOrigin::kWriteDicomRTDose, [&path] { return G4String("writing " + path); },
      [&] {
        const std::optional<Identifiers> ids = IdentifiersOf(path, grid, options);
        // The short circuits set the order: no file without identifiers, no uncertainty file
        // unless the dose was written. If the second write fails the result is false although the
        // dose file is already committed.
        written = ids && WriteOne(path, grid, *ids, false, options) &&
                  (!grid.HasUncertainty() ||
                   WriteOne(DicomRTDoseUncertaintyPath(path), grid, *ids, true, options));
      });
  return written && failure.empty();
}

bool WriteDicomDoseVolume(const std::string& path, DicomVolumeFormat format,
                          const DicomDoseGrid& grid, bool uncertainty)
{
  const std::vector<double>& values = uncertainty ? grid.Uncertainty() : grid.Dose();
  // The volume refers to this buffer by pointer, so floats must live and keep its size until
  // WriteDicomVolume returns.
  std::vector<float> floats(values.begin(), values.end());
  DicomVolumeValues volume = DicomVolumeValues::Of(floats.data());
  volume.description = uncertainty ? "dose uncertainty (Gy, 1 sd)" : "dose (Gy)";
  // An empty uncertainty on a grid with voxels ends here, for instance: the pointer alone doesn't
  // tell the writer how many values stand behind it.
  if (floats.size() != grid.Geometry().VoxelCount()) {
    volume.data = nullptr;  // refused by the writer: no values for the grid
  }
  return WriteDicomVolume(path, format, grid.Geometry(), volume);
}
