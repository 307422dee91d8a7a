// The synthetic chest of the sample series: CT numbers (HU) of every pixel,
// made from a few ellipses and discs in coordinates normalised to the image,
// so that any image size shows the same anatomy. Deterministic: the noise is
// a hash of the pixel's position, not a random generator.
#ifndef SAMPLEANATOMY_HH
#define SAMPLEANATOMY_HH

#include <cstdint>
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

#endif
