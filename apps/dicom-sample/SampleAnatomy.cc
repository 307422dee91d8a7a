#include "SampleAnatomy.hh"

#include <cmath>

namespace
{
struct Ellipse
{
  double centreX, centreY, halfX, halfY;

  bool Contains(double x, double y) const
  {
    const double u = (x - centreX) / halfX;
    const double v = (y - centreY) / halfY;
    return u * u + v * v <= 1.0;
  }
  Ellipse Scaled(double factor) const { return {centreX, centreY, halfX * factor, halfY * factor}; }
};

// Rows run from the front of the patient (row 0) to the back, as in an axial
// CT image: the spine sits at positive y.
const Ellipse kBody{0.0, 0.05, 0.85, 0.62};
constexpr double kFatLayer = 0.92;  // inner part of the body that is not fat
const Ellipse kLeftLung{-0.40, -0.02, 0.24, 0.34};
const Ellipse kRightLung{0.40, -0.02, 0.24, 0.34};
const Ellipse kHeart{0.08, -0.05, 0.20, 0.18};
const Ellipse kVertebra{0.0, 0.36, 0.10, 0.10};
const Ellipse kVertebraInside{0.0, 0.36, 0.075, 0.075};
const Ellipse kSpinalCanal{0.0, 0.51, 0.045, 0.045};
// The couch top: a slab across the image, clear of the body's back.
constexpr double kCouchLeft = -0.95, kCouchRight = 0.95, kCouchTop = 0.74, kCouchBottom = 0.84;
constexpr double kRibRadius = 0.035;
constexpr double kRibRing = 0.86;  // ribs lie on the body outline scaled by this
constexpr double kPi = 3.14159265358979323846;

// What changes along the series: the lungs grow from the ends towards the
// middle, and the ribs, which run obliquely, cross two slices out of three.
struct SliceAnatomy
{
  double lungScale;  // 0: no lungs
  bool ribs;
};

SliceAnatomy AnatomyOfSlice(const SeriesSize& size, int slice)
{
  const double t = (slice + 0.5) / size.slices;
  const double scale = std::sin(kPi * t);
  const bool hasLungs = scale >= 0.3;
  return {hasLungs ? scale : 0.0, hasLungs && slice % 3 != 2};
}

// Pixel centre in coordinates from -1 to 1 across the image.
double Normalised(int index, int count)
{
  return (2.0 * index + 1.0 - count) / count;
}

bool InLungs(const SliceAnatomy& anatomy, double x, double y)
{
  if (anatomy.lungScale <= 0.0) {
    return false;
  }
  return kLeftLung.Scaled(anatomy.lungScale).Contains(x, y) ||
         kRightLung.Scaled(anatomy.lungScale).Contains(x, y);
}

// Ten ribs, five a side, leaving out the front (sternum) and the back (spine).
std::vector<Ellipse> MakeRibs()
{
  const double kRibAngles[] = {20, 45, 70, 110, 135, 160, 200, 225, 315, 340};
  std::vector<Ellipse> ribs;
  for (const double degrees : kRibAngles) {
    const double angle = degrees * kPi / 180.0;
    ribs.push_back({kBody.centreX + kRibRing * kBody.halfX * std::cos(angle),
                    kBody.centreY + kRibRing * kBody.halfY * std::sin(angle), kRibRadius,
                    kRibRadius});
  }
  return ribs;
}

bool InRib(double x, double y)
{
  static const std::vector<Ellipse> ribs = MakeRibs();
  for (const Ellipse& rib : ribs) {
    if (rib.Contains(x, y)) {
      return true;
    }
  }
  return false;
}

// CT number of a point that InSpine accepts.
int SpineHU(double x, double y)
{
  if (kSpinalCanal.Contains(x, y)) {
    return SampleHU::kFluid;
  }
  return kVertebraInside.Contains(x, y) ? SampleHU::kCancellous : SampleHU::kCortical;
}

bool InSpine(double x, double y)
{
  return kSpinalCanal.Contains(x, y) || kVertebra.Contains(x, y);
}

bool InCouch(double x, double y)
{
  return x >= kCouchLeft && x <= kCouchRight && y >= kCouchTop && y <= kCouchBottom;
}

// Tissue without noise; later tissues are painted over earlier ones.
int TissueHU(const SliceAnatomy& anatomy, double x, double y)
{
  if (!kBody.Contains(x, y)) {
    return InCouch(x, y) ? SampleHU::kCouch : SampleHU::kAir;
  }
  if (InSpine(x, y)) {
    return SpineHU(x, y);
  }
  if (anatomy.ribs && InRib(x, y)) {
    return SampleHU::kCortical;
  }
  if (anatomy.lungScale > 0.0 && kHeart.Contains(x, y)) {
    return SampleHU::kBlood;
  }
  if (InLungs(anatomy, x, y)) {
    return SampleHU::kLung;
  }
  return kBody.Scaled(kFatLayer).Contains(x, y) ? SampleHU::kMuscle : SampleHU::kFat;
}

// A well-mixed 32-bit hash of the pixel's position (the finaliser of MurmurHash3).
uint32_t PositionHash(int slice, int row, int column)
{
  uint32_t h = static_cast<uint32_t>(slice) * 73856093u ^ static_cast<uint32_t>(row) * 19349663u ^
               static_cast<uint32_t>(column) * 83492791u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

int NoiseHU(int slice, int row, int column)
{
  constexpr uint32_t span = 2 * SampleHU::kNoise + 1;
  return static_cast<int>(PositionHash(slice, row, column) % span) - SampleHU::kNoise;
}
int SliceCtNumber(const SliceAnatomy& anatomy, const SeriesSize& size, int slice, int row,
                  int column)
{
  const double x = Normalised(column, size.columns);
  const double y = Normalised(row, size.rows);
  return TissueHU(anatomy, x, y) + NoiseHU(slice, row, column);
}

std::vector<std::array<double, 2>> Outline(const Ellipse& ellipse)
{
  std::vector<std::array<double, 2>> points;
  for (int k = 0; k < kOutlinePoints; ++k) {
    const double angle = 2 * kPi * k / kOutlinePoints;
    points.push_back({ellipse.centreX + ellipse.halfX * std::cos(angle),
                      ellipse.centreY + ellipse.halfY * std::sin(angle)});
  }
  return points;
}
}  // namespace

std::vector<SampleRegion> SampleRegions(const SeriesSize& size, int slice)
{
  const SliceAnatomy anatomy = AnatomyOfSlice(size, slice);
  std::vector<SampleRegion> regions{
      {"BODY", "EXTERNAL", {0, 200, 0}, {Outline(kBody)}},
      {"Lungs", "ORGAN", {0, 128, 255}, {}},
      {"Spine", "ORGAN", {255, 255, 0}, {Outline(kVertebra), Outline(kSpinalCanal)}},
      {"Couch",
       "SUPPORT",
       {160, 160, 160},
       {{{kCouchLeft, kCouchTop},
         {kCouchRight, kCouchTop},
         {kCouchRight, kCouchBottom},
         {kCouchLeft, kCouchBottom}}}}};
  if (anatomy.lungScale > 0.0) {
    regions[1].outlines = {Outline(kLeftLung.Scaled(anatomy.lungScale)),
                           Outline(kRightLung.Scaled(anatomy.lungScale))};
  }
  return regions;
}

int SampleCtNumber(const SeriesSize& size, int slice, int row, int column)
{
  return SliceCtNumber(AnatomyOfSlice(size, slice), size, slice, row, column);
}

std::vector<int16_t> SampleSlicePixels(const SeriesSize& size, int slice)
{
  const SliceAnatomy anatomy = AnatomyOfSlice(size, slice);
  std::vector<int16_t> pixels;
  pixels.reserve(static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(size.columns));
  for (int row = 0; row < size.rows; ++row) {
    for (int column = 0; column < size.columns; ++column) {
      const int raw = SliceCtNumber(anatomy, size, slice, row, column) - kRescaleIntercept;
      pixels.push_back(static_cast<int16_t>(raw));
    }
  }
  return pixels;
}
