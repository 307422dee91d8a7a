// The synthetic chest of the sample series: CT numbers (HU) of every pixel,
// made from a few ellipses and discs in coordinates normalised to the image,
// so that any image size shows the same anatomy. Deterministic: the noise is
// a hash of the pixel's position, not a random generator.
#ifndef SAMPLEANATOMY_HH
#define SAMPLEANATOMY_HH

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// CT numbers of the tissues, before noise.
namespace SampleHU
{
constexpr int kAir = -1000;
constexpr int kLung = -750;
constexpr int kFat = -100;
constexpr int kFluid = 8;         // spinal canal
constexpr int kBlood = 35;        // heart
constexpr int kMuscle = 45;       // soft tissue
constexpr int kCancellous = 250;  // inside of the vertebral body
constexpr int kCortical = 1400;   // vertebral rim and ribs
constexpr int kCouch = -400;      // the couch top under the patient (foam in a carbon shell)
constexpr int kNoise = 15;        // noise amplitude: every pixel gets [-15, +15]
}  // namespace SampleHU

// The rescale of the sample files: raw = HU - kRescaleIntercept, slope 1.
constexpr int kRescaleIntercept = -1024;

struct SeriesSize
{
  int slices;
  int rows;
  int columns;
};

// CT number of one pixel, noise included.
int SampleCtNumber(const SeriesSize& size, int slice, int row, int column);

// The raw 16-bit pixels of one slice, row-major.
std::vector<int16_t> SampleSlicePixels(const SeriesSize& size, int slice);

// The outlines a planner would draw on one slice, in the image's normalised
// coordinates (-1 to 1 across it, x along a row, y down the columns):
// the body, the lungs (two islands), the spine (vertebra and spinal canal)
// and the couch under the body. An ellipse is a polygon of kOutlinePoints
// corners on it. A region that the slice does not show has no outlines.
struct SampleRegion
{
  std::string name;
  std::string interpretedType;  // RT ROI Interpreted Type
  std::array<int, 3> colour;
  std::vector<std::vector<std::array<double, 2>>> outlines;
};
constexpr int kOutlinePoints = 72;
std::vector<SampleRegion> SampleRegions(const SeriesSize& size, int slice);

#endif
