// The tissue materials of a calibration: the bins of TissueBins.hh with
// upper density bounds from a CT-number to density calibration, as the
// material section of "Data.dat" and the lines of "DicomMaterials.txt".
//
// Bounds. Bin [low, high) ends at the calibration's density halfway between
// the CT numbers high - 1 and high (CT numbers are whole): the converter
// gives each CT number the density the same calibration interpolates, so
// every CT number of the bin falls below the bound and the next one above
// it, whatever the rounding of Data.dat's six digits. The first material
// has no lower limit: air takes everything below -1000 HU (and the -1 of CT
// numbers outside the calibration). The last bin (1500 to 1600 HU) takes
// every denser CT number up to the calibration's end: its bound lies
// kTopMargin above the densest point of the calibration. Outside the
// calibration's CT numbers a density is the nearest end's.
//
// Merging. A material's density range must be wider than the tolerance:
// bins are taken in ascending CT number, and a bin whose range (from the
// bound before it) is not wider joins the bins after it until their range
// is (trailing bins join the last material). So a flat stretch of the curve
// merges, and the bounds strictly increase as the converter needs them. A
// merged material is named after its tissues joined by '+' and its whole CT
// range ("Adipose_-120_-22HU", "Air+Lung_-1000_-120HU"); its composition is
// the mass-weighted mixture of its bins: each bin weighs its width in CT
// numbers times its nominal density, as voxels spread evenly over the CT
// numbers would.
//
// Nominal density: the calibration's density at the middle CT number of the
// material's range ((low + high) / 2, rounded down). One at or below zero
// (a calibration that gives air no density) becomes dry air's, kAirDensity.
//
// Metals. Above bone the densest materials are metals, chosen by density
// (kMetals): a calibration whose densest point lies above a metal's lowest
// density ends the material below at that density, and the metal takes the
// densities from there to the next metal's lowest (the last one up to the
// calibration's end, as the last bin did), so that a prosthesis on an
// extended-scale scanner is titanium or steel rather than bone. A metal
// whose range, or that of the material it cuts, would not be wider than the
// tolerance is left out. A metal's nominal density is its own.
#ifndef TISSUEMATERIALS_HH
#define TISSUEMATERIALS_HH

#include <string>
#include <utility>
#include <vector>

#include "calibration/DicomDensityCalibration.hh"

// g/cm3.
constexpr double kTopMargin = 0.001;
constexpr double kAirDensity = 0.00120479;

// A metal above bone: the densities from lowestDensity up belong to it.
struct TissueMetal
{
  const char* name;
  const char* nistName;  // Geant4's NIST material, for the default section
  double density;        // g/cm3, its own
  double lowestDensity;  // g/cm3, halfway from the densest material below
  std::vector<std::pair<std::string, double>> elements;  // symbol, mass fraction
};
// Titanium (implants), then 304 stainless steel (screws, plates, stems).
extern const std::vector<TissueMetal> kMetals;

struct TissueMaterial
{
  std::string name;
  double upperBound = 0.;  // g/cm3, excluded
  double density = 0.;     // g/cm3, nominal
  int lowCT = 0;           // as published, of the first and last bin merged (0 for a metal)
  int highCT = 0;
  bool metal = false;
  std::vector<std::pair<std::string, double>> elements;  // symbol, mass fraction (0 to 1)
};

// The materials for a usable `calibration` (two points or more, CT numbers
// that never decrease) in ascending bound,
// bins merged at `tolerance` (0 or more, g/cm3). Elements absent from every
// merged bin are left out.
std::vector<TissueMaterial> TissueMaterials(const DicomDensityCalibration& calibration,
                                            double tolerance);

#endif
