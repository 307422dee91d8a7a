/*
 * Computes with dose grids: energy to dose, finding the maximum, comparing geometries, summing
 * batches and laying an empty grid over a phantom. Doses lie in one flat array, x running fastest,
 * then y, then z. SumDicomDoseGrids first holds each batch against the first one, and only then
 * adds voxel by voxel, since the loops index the batches by the same offset. How the uncertainty
 * of the sum is found depends on whether all batches carry their own.
 */
#include "DicomDoseGrid.hh"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "DicomVoxelPhantom.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
// Joules in one MeV.
constexpr double kJoulePerMeV = 1.602176634e-13;
// The largest difference of two positions or sizes that still name the
// same grid (mm): an RT Dose keeps them as decimal strings of 16 characters.
constexpr double kSameGridTolerance = 1e-3;

// The largest difference along a single axis, not the distance between the two points.
double LargestDifference(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
  double largest = 0.;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    largest = std::max(largest, std::fabs(a[axis] - b[axis]));
  }
  return largest;
}

std::string Triple(const std::array<double, 3>& values)
{
  std::ostringstream text;
  text << values[0] << ' ' << values[1] << ' ' << values[2];
  return text.str();
}

std::array<double, 3> Triple(const G4ThreeVector& vector)
{
  return {vector.x(), vector.y(), vector.z()};
}

void ReportSum(const char* code, const std::string& what)
{
  DicomReport::Issue(DicomOrigin::kSumDicomDoseGrids, code, FatalException, what.c_str());
}

// Adds the batches' uncertainties in quadrature.
std::vector<double> QuadratureSum(const std::vector<DicomDoseGrid>& batches)
{
  // Needs at least one batch, all of the same size and with an uncertainty; SumDicomDoseGrids
  // checks this before the call.
  std::vector<double> sum(batches.front().VoxelCount(), 0.);
  for (const DicomDoseGrid& batch : batches) {
    for (std::size_t voxel = 0; voxel < sum.size(); ++voxel) {
      // Variances of independent batches add: uncertainties of 3 and 4 give 5 for the sum.
      sum[voxel] += batch.Uncertainty()[voxel] * batch.Uncertainty()[voxel];
    }
  }
  for (double& value : sum) {
    value = std::sqrt(value);
  }
  return sum;
}

// The uncertainty of the sum of K batches from their spread about the mean.
std::vector<double> BatchSpread(const std::vector<DicomDoseGrid>& batches,
                                const std::vector<double>& total)
{
  // There must be two batches or more, as k - 1 divides below.
  const double k = static_cast<double>(batches.size());
  std::vector<double> spread(total.size(), 0.);
  for (const DicomDoseGrid& batch : batches) {
    for (std::size_t voxel = 0; voxel < total.size(); ++voxel) {
      const double deviation = batch.Dose()[voxel] - total[voxel] / k;
      spread[voxel] += deviation * deviation;
    }
  }
  for (double& value : spread) {
    // The squared deviations over k - 1 estimate the variance of one batch, and the sum of k
    // batches has k times that. Doses of 1 and 3 have the mean 2 and squared deviations adding to
    // 2, so the sum 4 gets sqrt(2 / 1 * 2) = 2.
    value = std::sqrt(k / (k - 1.) * value);
  }
  return spread;
}
}  // namespace

DicomDoseGrid::DicomDoseGrid(const DicomVolumeGeometry& geometryOf,
                             const DicomDoseReference& referenceTo)
    : geometry(geometryOf), reference(referenceTo), dose(geometryOf.VoxelCount(), 0.)
{
}

void DicomDoseGrid::EnableUncertainty()
{
  // Values already there are kept, so a second call changes nothing.
  uncertainty.resize(dose.size(), 0.);
}

double DicomDoseGrid::DoseOfEnergy(double energyMeV, double densityGPerCm3, double volumeMm3)
{
  // g/cm3 * mm3 = 1e-3 g = 1e-6 kg.
  const double massKg = densityGPerCm3 * volumeMm3 * 1e-6;
  // A voxel without mass gets no dose instead of a division by zero. With 1 g/cm3 and 1000 mm3 the
  // mass is 1e-3 kg, and 1 MeV gives about 1.6e-10 Gy.
  return massKg > 0. ? energyMeV * kJoulePerMeV / massKg : 0.;
}

double DicomDoseGrid::VoxelVolume() const
{
  return geometry.voxelSize[0] * geometry.voxelSize[1] * geometry.voxelSize[2];
}

std::array<double, 3> DicomDoseGrid::VoxelCentre(std::size_t offset) const
{
  // Undoes offset = x + nx * (y + ny * z). With nx = 4 and ny = 3, offset 17 is x = 1, y = 4 % 3 =
  // 1, z = 17 / 12 = 1. Neither nx nor ny may be 0.
  const std::size_t nx = geometry.voxels[0], ny = geometry.voxels[1];
  return geometry.VoxelCentre(offset % nx, offset / nx % ny, offset / (nx * ny));
}

std::optional<DicomDoseGrid::Maximum> DicomDoseGrid::MaximumDose() const
{
  if (dose.empty()) {
    return std::nullopt;
  }
  Maximum maximum;
  // Of equal maxima the one with the lowest offset is taken, so a grid of zeros reports its first
  // voxel.
  maximum.offset =
      static_cast<std::size_t>(std::max_element(dose.begin(), dose.end()) - dose.begin());
  maximum.dose = dose[maximum.offset];
  maximum.centre = VoxelCentre(maximum.offset);
  return maximum;
}

std::string DicomDoseGridMismatch(const DicomVolumeGeometry& a, const DicomVolumeGeometry& b)
{
  // Counts must agree exactly; the sizes, positions and directions below only within the
  // tolerance. The first difference found is the one described, and an empty text means the same
  // grid.
  if (a.voxels != b.voxels) {
    return "voxels " + std::to_string(a.voxels[0]) + " x " + std::to_string(a.voxels[1]) + " x " +
           std::to_string(a.voxels[2]) + " against " + std::to_string(b.voxels[0]) + " x " +
           std::to_string(b.voxels[1]) + " x " + std::to_string(b.voxels[2]);
  }
  const std::pair<const char*, std::pair<std::array<double, 3>, std::array<double, 3>>> values[] = {
      {"voxel size", {a.voxelSize, b.voxelSize}},
      {"first voxel centre", {a.firstVoxelCentre, b.firstVoxelCentre}},
      {"row direction", {a.rowDirection, b.rowDirection}},
      {"column direction", {a.columnDirection, b.columnDirection}},
      {"slice direction", {a.sliceDirection, b.sliceDirection}}};
  for (const auto& [what, pair] : values) {
    if (LargestDifference(pair.first, pair.second) > kSameGridTolerance) {
      return std::string(what) + " " + Triple(pair.first) + " against " + Triple(pair.second);
    }
  }
  return {};
}

std::optional<DicomDoseGrid> SumDicomDoseGrids(const std::vector<DicomDoseGrid>& batches)
{
  if (batches.empty()) {
    ReportSum(DicomCode::kBadDoseGrid, "No dose grid to sum");
    return std::nullopt;
  }
  const DicomDoseGrid& first = batches.front();
  bool allUncertain = true;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const std::string mismatch = DicomDoseGridMismatch(first.Geometry(), batches[i].Geometry());
    // The frame of reference is compared as text, so two grids that both lack one count as
    // matching.
    const std::string& frame = batches[i].Reference().frameOfReferenceUID;
    if (!mismatch.empty() || frame != first.Reference().frameOfReferenceUID) {
      ReportSum(DicomCode::kDoseGridsDiffer,
                "Dose grid " + std::to_string(i + 1) + " differs from the first: " +
                    (mismatch.empty() ? "frame of reference " + frame + " against " +
                                            first.Reference().frameOfReferenceUID
                                      : mismatch));
      return std::nullopt;
    }
    // One batch without an uncertainty is enough to rule out the sum in quadrature.
    allUncertain = allUncertain && batches[i].HasUncertainty();
  }
  DicomDoseGrid sum(first.Geometry(), first.Reference());
  for (const DicomDoseGrid& batch : batches) {
    for (std::size_t voxel = 0; voxel < sum.VoxelCount(); ++voxel) {
      sum.Dose()[voxel] += batch.Dose()[voxel];
    }
  }
  // When only some batches have an uncertainty, theirs are ignored and the spread between batches
  // is used. A single batch without one has no spread, so the sum is left without an uncertainty.
  if (allUncertain) {
    sum.Uncertainty() = QuadratureSum(batches);
  }
  else if (batches.size() > 1) {
    // The spread is taken about the mean, so the total has to be complete by now.
    sum.Uncertainty() = BatchSpread(batches, sum.Dose());
  }
  return sum;
}

DicomVolumeGeometry DicomVolumeGeometryOf(const DicomVoxelPhantom& phantom)
{
  DicomVolumeGeometry geometry;
  geometry.voxels = {phantom.voxelsX, phantom.voxelsY, phantom.voxelsZ};
  geometry.voxelSize = Triple(phantom.VoxelSize());
  // Without a patient frame the grid lies in the phantom's own coordinates, and the directions
  // stay as DicomVolumeGeometry sets them.
  if (!phantom.patientFrame) {
    geometry.firstVoxelCentre = Triple(phantom.VoxelCentre(0, 0, 0));
    return geometry;
  }
  const DicomPatientFrame& frame = *phantom.patientFrame;
  geometry.voxelSize = Triple(frame.voxelSize);
  geometry.firstVoxelCentre = Triple(frame.firstVoxelCentre);
  geometry.rowDirection = Triple(frame.rowDirection);
  geometry.columnDirection = Triple(frame.columnDirection);
  geometry.sliceDirection = Triple(frame.sliceDirection);
  return geometry;
}

DicomDoseGrid DicomDoseGridOn(const DicomVoxelPhantom& phantom)
{
  DicomDoseReference reference;
  // Without a patient frame the UIDs are left as DicomDoseReference sets them.
  if (phantom.patientFrame) {
    reference.studyInstanceUID = phantom.patientFrame->studyInstanceUID;
    reference.frameOfReferenceUID = phantom.patientFrame->frameOfReferenceUID;
    reference.seriesInstanceUID = phantom.patientFrame->seriesInstanceUID;
  }
  return DicomDoseGrid(DicomVolumeGeometryOf(phantom), reference);
}
