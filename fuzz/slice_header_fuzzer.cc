// Fuzz target: the text phantom head reader, DicomPhantomZSliceHeader's
// stream constructor, on a file made from the input; then the merge of the
// header with a copy of itself and with the slice above it, so that the
// merge checks meet whatever counts and bounds a head can hold.
// Checked beyond the sanitizers: the header holds no more material names than
// the file has words for, and the stream is left where the head ends.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DicomPhantomZSliceHeader.hh"
#include "FuzzSupport.hh"
#include "G4Material.hh"
#include "G4SystemOfUnits.hh"

namespace
{
const char* const kHeadFile = "head.tvox";

// Materials that heads may name, made once; the material table comes into
// being while they are made, so that they leave it before it goes at exit.
class Materials
{
 public:
  Materials()
  {
    for (const char* name : {"Air", "Water", "G4_AIR", "G4_WATER", "G4_BONE_CORTICAL_ICRP"}) {
      materials.push_back(std::make_unique<G4Material>(name, 1., 1.008 * g / mole, 1. * g / cm3));
    }
  }

 private:
  std::vector<std::unique_ptr<G4Material>> materials;
};

void MergeWithNeighbours(const DicomPhantomZSliceHeader& header)
{
  DicomPhantomZSliceHeader above(header);
  above.SetZMin(header.GetZMax());
  above.SetZMax(header.GetZMax() + (header.GetZMax() - header.GetZMin()));
  DicomPhantomZSliceHeader sum = header + above;
  sum += header;
  static_cast<void>(sum);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("slice_header");
  static const Materials materials;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const fuzz::InWorkDirectory inWorkDirectory;
  fuzz::WriteFile(kHeadFile, data, size);
  std::ifstream in(kHeadFile);
  const DicomPhantomZSliceHeader header(in);
  // Each name is a word of at least one character and a separator.
  if (header.GetMaterialNames().size() > size / 2 + 1) {
    fuzz::Fault("the header holds more material names than the file has words");
  }
  if (in.good() && static_cast<std::size_t>(in.tellg()) > size) {
    fuzz::Fault("the stream is left past the end of the file");
  }
  MergeWithNeighbours(header);
  return 0;
}
