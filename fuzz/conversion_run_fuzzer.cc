// Fuzz target: the whole conversion run on a fuzzed "Data.dat" and
// "CT2Density.dat", with small valid slices beside them (and one cut short).
// The input is the text of "Data.dat", a zero byte, a mode byte (odd: merged
// output) and the text of "CT2Density.dat"; without the zero byte the whole
// input is "Data.dat" and the calibration is a valid one.
// Checked beyond the sanitizers: every per-slice binary file has the size its
// head promises, and every text phantom file that holds voxels reads back
// whole with the phantom tools' reader.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "DicomHandler.hh"
#include "DicomProcessEnd.hh"
#include "DicomVoxelPhantom.hh"
#include "DicomWriter.hh"
#include "FuzzSupport.hh"
#include "reader/DicomTextPhantomReader.hh"

namespace
{
struct SliceFile
{
  const char* name;
  int16_t rows;
  int16_t columns;
  const char* location;
  DicomEncoding encoding;
};

// s and t touch in Z; u has another size; v ends before its pixels.
const SliceFile kSlices[] = {{"s", 4, 4, "0", DicomEncoding::ExplicitLittle},
                             {"t", 4, 4, "2", DicomEncoding::ImplicitLittle},
                             {"u", 3, 5, "4", DicomEncoding::ExplicitBig}};
const char* const kCutSlice = "v";
const char* const kDefaultCalibration = "3\n-1000 0.0012\n0 1\n2000 2\n";

CtSlice MakeSlice(const SliceFile& file)
{
  CtSlice slice;
  slice.rows = file.rows;
  slice.columns = file.columns;
  slice.sliceLocation = file.location;
  for (int i = 0; i < file.rows * file.columns; ++i) {
    slice.pixels16.push_back(static_cast<int16_t>(i * 150));
  }
  return slice;
}

void WriteSlices()
{
  for (const SliceFile& file : kSlices) {
    WriteCtSlice(std::string(file.name) + ".dcm", MakeSlice(file), file.encoding);
  }
  std::vector<uint8_t> cut = MakeCtSliceBytes(MakeSlice(kSlices[0]), DicomEncoding::Bare);
  cut.resize(cut.size() / 2);
  fuzz::WriteFile(std::string(kCutSlice) + ".dcm", cut.data(), cut.size());
}

std::uintmax_t FileSize(const std::string& name)
{
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  return error ? 0 : size;
}

void CheckSliceFiles(const DicomHandler& handler)
{
  const short c = handler.GetCompression();
  if (c < 1)
    return;
  const std::size_t materials = handler.GetMaterialBounds().size();
  for (const SliceFile& file : kSlices) {
    const std::string name = file.name;
    if (!std::filesystem::exists(name + ".tvoxb"))
      continue;
    const auto nx = static_cast<std::uintmax_t>(file.columns / c);
    const auto ny = static_cast<std::uintmax_t>(file.rows / c);
    if (FileSize(name + ".tvoxb") != 40 + 40 * materials + 8 * nx * ny) {
      fuzz::Fault("a binary phantom file differs in size from its head");
    }
    if (nx > 0 && ny > 0) {
      const std::string text = [&] {
        std::ifstream in(name + ".tvox", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }();
      if (!ParseDicomTextPhantom(text, name + ".tvox", false)) {
        fuzz::Fault("a text phantom file does not read back");
      }
    }
  }
}

void WriteInputs(std::string_view input)
{
  const std::size_t split = input.find('\0');
  fuzz::WriteFile("Data.dat", input.substr(0, split));
  G4bool merge = false;
  if (split == std::string_view::npos) {
    fuzz::WriteFile("CT2Density.dat", kDefaultCalibration);
  }
  else {
    const std::string_view rest = input.substr(split + 1);
    merge = !rest.empty() && (static_cast<unsigned char>(rest[0]) & 1) != 0;
    fuzz::WriteFile("CT2Density.dat", rest.empty() ? rest : rest.substr(1));
  }
  if (merge) {
    setenv("DICOM_MERGE_ZSLICES", "1", 1);
  }
  else {
    unsetenv("DICOM_MERGE_ZSLICES");
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::SetUpFuzzing("conversion_run");
  const fuzz::InWorkDirectory inWorkDirectory;
  WriteSlices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const fuzz::InWorkDirectory inWorkDirectory;
  WriteInputs(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    DicomHandler handler;
    handler.CheckFileFormat();
    if (!handler.IsMergeZSlices())
      CheckSliceFiles(handler);
  }
  catch (const DicomProcessEnd&) {
    // Only a slice that can't be framed ends a run, and these slices can.
    fuzz::Fault("the run ended the process");
  }
  fuzz::RemoveFilesExcept({"s.dcm", "t.dcm", "u.dcm", "v.dcm"});
  return 0;
}
