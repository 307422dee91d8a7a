// Writes the seed corpora of the fuzz targets, one folder per target below
// the folder given: valid inputs of every kind each reader meets, so that the
// fuzzer starts from the framings, encodings and formats real files use.
//
//   make_fuzz_seeds DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "DicomWriter.hh"

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Seed
{
  std::string name;
  std::string bytes;
};

std::string Text(const Bytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

CtSlice SmallSlice(int16_t bitsAllocated)
{
  CtSlice slice;
  slice.rows = 2;
  slice.columns = 3;
  slice.bitsAllocated = bitsAllocated;
  slice.pixels16 = {-1000, 0, 1000, 32767, -32768, 5};
  slice.pixels8 = {0, 1, 2, 200, 254, 255};
  return slice;
}

void AddAttributes(DicomWriter& writer)
{
  writer.AddText(0x0018, 0x0050, "DS", "2.5")
      .AddText(0x0020, 0x1041, "DS", "-12.5")
      .AddUS(0x0028, 0x0010, 2)
      .AddUS(0x0028, 0x0011, 3)
      .AddText(0x0028, 0x0030, "DS", "0.5\\0.75")
      .AddUS(0x0028, 0x0100, 16)
      .AddText(0x0028, 0x1052, "DS", "-1024")
      .AddText(0x0028, 0x1053, "DS", "1");
}

// Sequences of defined and undefined length, items of both kinds, nested.
Bytes SliceWithSequences(DicomEncoding encoding)
{
  DicomWriter writer(encoding);
  writer.AddText(0x0008, 0x0060, "CS", "CT");
  writer.BeginSequence(0x0008, 0x1140, false).BeginItem(true);
  writer.AddText(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2").EndItem();
  writer.BeginItem(false).AddText(0x0008, 0x1155, "UI", "1.2.3.4").EndItem().EndSequence();
  AddAttributes(writer);
  writer.BeginSequence(0x0028, 0x3010, true).BeginItem(false);
  writer.AddUS(0x0028, 0x0011, 999);
  writer.BeginSequence(0x0029, 0x1010, false).BeginItem(true);
  writer.AddText(0x0018, 0x0050, "DS", "99").EndItem().EndSequence();
  writer.AddBinary(0x0029, 0x1012, "OB", {9, 9}).EndItem().EndSequence();
  writer.BeginSequence(0x0029, 0x1020, true).EndSequence();
  writer.AddBinary(0x0029, 0x1030, "UN", {1, 2, 3, 4});
  writer.AddPixelData16({0, 1, 2, 3, 4, 5});
  return writer.Bytes();
}

Bytes SliceWithLongValue()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.AddText(0x0008, 0x0081, "UT", std::string(9000, 'a'));
  AddAttributes(writer);
  writer.AddPixelData16({0, 1, 2, 3, 4, 5});
  return writer.Bytes();
}

Bytes SliceWithSyntax(const std::string& uid, bool encapsulated)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID(uid);
  AddAttributes(writer);
  if (encapsulated) {
    writer.AddPixelDataUndefinedLength(Bytes(12, 0xAB));
  }
  else {
    writer.AddPixelData16({0, 1, 2, 3, 4, 5});
  }
  return writer.Bytes();
}

// The small slice's pixels as an RLE Lossless frame: a 64-byte header
// (two segments and their offsets), then the pixels' high bytes and their
// low bytes, each a literal run of six bytes padded by the no-op -128.
Bytes RleFrame()
{
  Bytes frame(64, 0);
  const auto putU32 = [&frame](std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      frame[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  };
  putU32(0, 2);
  putU32(4, 64);
  putU32(8, 72);
  const std::vector<int16_t> pixels = SmallSlice(16).pixels16;
  for (const int shift : {8, 0}) {
    frame.push_back(static_cast<uint8_t>(pixels.size() - 1));
    for (const int16_t pixel : pixels) {
      frame.push_back(static_cast<uint8_t>(static_cast<uint16_t>(pixel) >> shift));
    }
    frame.push_back(0x80);
  }
  return frame;
}

Bytes RleSlice()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID("1.2.840.10008.1.2.5");
  AddAttributes(writer);
  writer.AddUS(0x0028, 0x0103, 1);
  writer.AddEncapsulatedPixelData({RleFrame()});
  return writer.Bytes();
}

// A Deflated Explicit VR Little Endian slice: the data set after the file
// meta information (whose Group Length says where it ends) as one raw
// deflate stream.
Bytes DeflatedSlice()
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  writer.SetTransferSyntaxUID("1.2.840.10008.1.2.1.99");
  AddAttributes(writer);
  writer.AddPixelData16({0, 1, 2, 3, 4, 5});
  const Bytes plain = writer.Bytes();
  // Preamble, "DICM", then (0002,0000) UL: 8 bytes of header, 4 of value.
  const std::size_t groupLength =
      plain[140] | plain[141] << 8 | plain[142] << 16 | static_cast<std::size_t>(plain[143]) << 24;
  const std::size_t dataSet = 144 + groupLength;
  Bytes deflated(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(dataSet));
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, static_cast<uLong>(plain.size() - dataSet)));
  stream.next_in = const_cast<Bytef*>(plain.data() + dataSet);
  stream.avail_in = static_cast<uInt>(plain.size() - dataSet);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  deflated.insert(deflated.end(), out.begin(),
                  out.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
  deflateEnd(&stream);
  return deflated;
}

// The four encodings the writer knows, by the names the seeds carry.
const std::pair<const char*, DicomEncoding> kEncodings[] = {
    {"implicit", DicomEncoding::ImplicitLittle},
    {"explicit", DicomEncoding::ExplicitLittle},
    {"big", DicomEncoding::ExplicitBig},
    {"bare", DicomEncoding::Bare}};

std::vector<Seed> DicomSeeds()
{
  std::vector<Seed> seeds;
  for (const auto& [name, encoding] : kEncodings) {
    seeds.push_back(
        {std::string("slice16-") + name, Text(MakeCtSliceBytes(SmallSlice(16), encoding))});
    seeds.push_back(
        {std::string("slice8-") + name, Text(MakeCtSliceBytes(SmallSlice(8), encoding))});
    seeds.push_back({std::string("sequences-") + name, Text(SliceWithSequences(encoding))});
  }
  seeds.push_back({"long-value", Text(SliceWithLongValue())});
  seeds.push_back({"jpeg-syntax", Text(SliceWithSyntax("1.2.840.10008.1.2.4.50", false))});
  seeds.push_back({"encapsulated", Text(SliceWithSyntax("1.2.840.10008.1.2.1", true))});
  // Compressed slices that convert, so that the decoders' paths are reached.
  seeds.push_back({"rle", Text(RleSlice())});
  seeds.push_back({"deflated", Text(DeflatedSlice())});
  return seeds;
}

// "Data.dat", a zero byte, the mode byte ('1': merged) and "CT2Density.dat".
std::vector<Seed> ConversionSeeds()
{
  const std::string calibration = "4\n-1000 0.0012\n0 1\n1000 1.6\n3000 2.8\n";
  const std::string materials = "3\nG4_AIR 0.5\nG4_WATER 1.1\nG4_BONE 3\n";
  const std::string zero(1, '\0');
  return {
      {"one-slice", "1\n1\ns\n" + materials + zero + "0" + calibration},
      {"three-slices", "1\n3\ns\nt\nu\n" + materials + zero + "0" + calibration},
      {"merged", "1\n2\ns\nt\n" + materials + zero + "1" + calibration},
      {"merged-mixed", "2\n4\nt\ns\nu\nv\n" + materials + zero + "1" + calibration},
      {"compressed", "3\n2\ns\nmissing\n" + materials + zero + "0" + calibration},
      {"cut-slice", "1\n2\nv\ns\n2 Air 0.2 Water 1.0" + zero + "0" + "2 -1000 0 1000 2"},
      {"no-materials", "1\n1\ns\n"},
      {"no-slices", "1\n0\n" + materials},
  };
}

std::vector<Seed> SliceHeaderSeeds()
{
  return {
      {"two-materials", "2\n0 Air\n1 Water\n512 512 1\n-250 250\n-250 250\n-1.5 1.5\n0 1\n"},
      {"no-materials", "0\n4 4 2\n-1 1\n-1 1\n-2 2\n"},
      {"unknown-material", "1\n0 Steel\n1 1 1\n0 1\n0 1\n0 1\n"},
      {"one-line", "3 5 G4_AIR 9 G4_WATER 2 G4_BONE_CORTICAL_ICRP 2 3 4 -1 1 -1.5 1.5 9 11"},
  };
}

// The first byte picks the target's mode: 0 lookups, 1 named volume, 2 user solid.
std::vector<Seed> IntersectSeeds()
{
  const auto mode = [](char m, const std::string& text) { return std::string(1, m) + text; };
  return {
      {"lookup-box", mode(0, "Box")},
      {"lookup-copy", mode(0, "Box:1 Rotated Phantom")},
      {"lookup-touchable", mode(0, "World:0:Box:1")},
      {"lookup-quoted", mode(0, "\"Box\" \"a b\" c")},
      {"named-box", mode(1, "Box")},
      {"named-rotated", mode(1, "Rotated")},
      {"user-orb", mode(2, "0 0 0 0 0 0 ORB 2")},
      {"user-box", mode(2, "1 -2 0.5 0.1 0.2 0.3 BOX 1 2 3")},
      {"user-tubs", mode(2, "0 0 0 0 0 0 TUBS 0 2 1 0 360")},
      {"user-sphere", mode(2, "0 0 0 1.5707963 0 0 SPHERE 0 3 0 360 0 180")},
  };
}

std::vector<Seed> PhantomSeeds()
{
  return {
      {"one-slice",
       "2\n0 Air\n1 Water\n3 2 1\n-1.5 1.5\n-1 1\n-1 1\n"
       "0 1 1 \n1 0 0 \n0.001 1 1 1 \n0.0012 0.0012 "},
      {"two-slices",
       "1\n0 G4_WATER\n2 2 2\n-1 1\n-1 1\n-2 2\n0 0 \n0 0 \n0 0 \n0 0 \n"
       "1 1 1 1 \n1 1 1 1 "},
  };
}

// Structure sets in every encoding (ROIs with closed, point and open
// contours, a ring with its hole), one that misstates a contour's points,
// and contours for the rasterizer alone (see structure_set_fuzzer.cc).
std::vector<Seed> StructureSetSeeds()
{
  const auto square = [](double half, double z) {
    return RtContour{"CLOSED_PLANAR",
                     {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}},
                     "",
                     "",
                     ""};
  };
  RtStructureSet set;
  RtRoi body{1, "BODY", "EXTERNAL", {0, 255, 0}, {square(40, 0), square(40, 5)}, ""};
  RtRoi ring{2, "Ring", "ORGAN", {0, 0, 255}, {square(20, 0), square(10, 0)}, ""};
  RtRoi marker{3, "Marker", "MARKER", {255, 255, 0}, {}, ""};
  marker.contours.push_back({"POINT", {{1, 2, 0}}, "", "", ""});
  marker.contours.push_back({"OPEN_PLANAR", {{1, 2, 0}, {3, 2, 0}}, "", "", ""});
  set.rois = {body, ring, marker};
  std::vector<Seed> seeds;
  for (const auto& [name, encoding] : kEncodings) {
    seeds.push_back(
        {std::string("rtstruct-") + name, Text(MakeRtStructureSetBytes(set, encoding))});
  }
  set.rois[1].contours[0].numberOfPoints = "5";
  seeds.push_back(
      {"miscounted", Text(MakeRtStructureSetBytes(set, DicomEncoding::ExplicitLittle))});
  std::string raster = "RASTER";
  raster += '\x02';  // two ROIs
  raster += '\x01';  // one contour
  raster += '\x03';  // a triangle, in 1/16 mm
  for (const int value : {-320, -320, 0, 480, -160, 0, 0, 400, 0}) {
    raster += static_cast<char>(value & 0xFF);
    raster += static_cast<char>((value >> 8) & 0xFF);
  }
  raster += '\x02';  // two contours: a square and its hole
  for (const int half : {640, 160}) {
    raster += '\x04';
    for (const int corner : {0, 1, 2, 3}) {
      const int x = corner == 1 || corner == 2 ? half : -half;
      const int y = corner >= 2 ? half : -half;
      for (const int value : {x, y, 80}) {
        raster += static_cast<char>(value & 0xFF);
        raster += static_cast<char>((value >> 8) & 0xFF);
      }
    }
  }
  seeds.push_back({"raster", raster});
  return seeds;
}

// Sidecars of a phantom of three slices, 2.5 mm thick from Z -3.75: one that
// fits, with plain, long and multi-frame names, one of a feet-first prone
// series' directions, and one whose list is short.
std::vector<Seed> SidecarSeeds()
{
  const std::string head = R"({"format":"dicomphantom-sidecar","version":1,"slices":[)";
  const auto slice = [](const std::string& file, const std::string& z) {
    return R"({"file":")" + file + R"(","z":)" + z + R"(,"thickness":2.5})";
  };
  return {
      {"fits", head + slice("slice001.dcm", "-2.5") + "," + slice("slice002.dcm", "0") + "," +
                   slice("slice003.dcm", "2.5") + "]}"},
      {"long-names", head +
                         slice("1.2.840.113619.2.55.3.604688119.969.1268071029.320.dcm", "-2.5") +
                         "," + slice("IM0002", "0") + "," + slice("\u00e9", "2.5") + "]}"},
      {"frames", head + slice("cine.dcm", "-2.5") + "," + slice("cine.dcm", "0") + "," +
                     slice("cine.dcm", "2.5") + "]}"},
      {"feet-first-prone", R"({"format":"dicomphantom-sidecar","version":1,"rowDirection":[1,0,0],)"
                           R"("columnDirection":[0,-1,0],"slices":[)" +
                               slice("a.dcm", "-2.5") + "," + slice("b.dcm", "0") + "," +
                               slice("c.dcm", "2.5") + "]}"},
      {"short", head + slice("slice001.dcm", "-2.5") + "]}"},
  };
}

// The voxel reader's inputs: a mode byte (0 ALL.tvoxb, 1 a per-slice
// binary file, 2 ALL.tvox and its sidecar, 3 two per-slice text files of a
// folder), then the files, two of them parted by a zero byte.
std::vector<Seed> VoxelReaderSeeds()
{
  const auto binary = [](std::int32_t c1, std::int32_t c2, std::int32_t c3) {
    std::string bytes;
    const auto put = [&bytes](const void* value, std::size_t size) {
      bytes.append(static_cast<const char*>(value), size);
    };
    const std::int32_t materials = 1;
    put(&materials, 4);
    bytes += std::string("G4_WATER") + std::string(32, ' ');
    for (const std::int32_t count : {c1, c2, c3}) {
      put(&count, 4);
    }
    for (const float extent : {-1.f, 1.f, -1.5f, 1.5f, 0.f, 2.f}) {
      put(&extent, 4);
    }
    const std::int32_t voxels = c1 * c2 * c3;
    for (std::int32_t i = 0; i < voxels; ++i) {
      const std::uint32_t index = 0;
      put(&index, 4);
    }
    for (std::int32_t i = 0; i < voxels; ++i) {
      const float density = 1.f;
      put(&density, 4);
    }
    return bytes;
  };
  const std::string slice = "1\n0 Water\n2 1 1 \n-1 1\n-1 1\n0 2\n0 0 \n1 1 ";
  const std::string above = "1\n0 Water\n2 1 1 \n-1 1\n-1 1\n2 4\n0 0 \n1 1 ";
  const std::string sidecar =
      R"({"format":"dicomphantom-sidecar","version":1,"compression":1,)"
      R"("pixels":{"columns":2,"rows":1},"pixelSpacing":[1,1],"voxels":[2,1,2],)"
      R"("voxelSize":[1,1,2],"firstVoxelCentre":[-0.5,0,1],"rowDirection":[1,0,0],)"
      R"("columnDirection":[0,1,0],"slices":[{"file":"a.dcm","z":1,"thickness":2},)"
      R"({"file":"b.dcm","z":3,"thickness":2}]})";
  const std::string merged = "1\n0 Water\n2 1 2\n-1 1\n-0.5 0.5\n0 4\n0 0 \n0 0 \n1 1 1 1 ";
  return {
      {"merged-binary", std::string(1, '\0') + binary(2, 1, 2)},
      {"slice-binary", std::string(1, '\1') + binary(1, 2, 1)},
      {"text-and-sidecar", std::string(1, '\2') + merged + std::string(1, '\0') + sidecar},
      {"folder", std::string(1, '\3') + slice + std::string(1, '\0') + above},
  };
}

// An RT Dose of nx x ny x frames voxels: 16-bit pixels (multi-frame, frames
// along the normal of a feet-first image) or 32-bit ones (one frame).
Bytes RtDoseBytes(int bits, int frames)
{
  DicomWriter writer(DicomEncoding::ExplicitLittle);
  const uint16_t nx = 3, ny = 2;
  writer.AddText(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.481.2")
      .AddText(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.9.7433.1.1.9.1")
      .AddText(0x0008, 0x0060, "CS", "RTDOSE")
      .AddText(0x0010, 0x0010, "PN", "Seed^Dose")
      .AddText(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.9.7433.1.1.3")
      .AddText(0x0020, 0x0032, "DS", "-10\\5\\-100")
      .AddText(0x0020, 0x0037, "DS", "-1\\0\\0\\0\\1\\0")
      .AddText(0x0020, 0x0052, "UI", "1.2.826.0.1.3680043.9.7433.1.1.5")
      .AddUS(0x0028, 0x0002, 1)
      .AddText(0x0028, 0x0004, "CS", "MONOCHROME2");
  if (frames > 1) {
    writer.AddText(0x0028, 0x0008, "IS", std::to_string(frames)).AddAT(0x0028, 0x0009, 0x3004000C);
  }
  writer.AddUS(0x0028, 0x0010, ny)
      .AddUS(0x0028, 0x0011, nx)
      .AddText(0x0028, 0x0030, "DS", "2\\2.5")
      .AddUS(0x0028, 0x0100, static_cast<uint16_t>(bits))
      .AddUS(0x0028, 0x0101, static_cast<uint16_t>(bits))
      .AddUS(0x0028, 0x0102, static_cast<uint16_t>(bits - 1))
      .AddUS(0x0028, 0x0103, 0)
      .AddText(0x3004, 0x0002, "CS", "GY")
      .AddText(0x3004, 0x0004, "CS", "PHYSICAL");
  std::string offsets = "0";
  for (int frame = 1; frame < frames; ++frame) {
    offsets += "\\" + std::to_string(3 * frame);
  }
  writer.AddText(0x3004, 0x000C, "DS", offsets).AddText(0x3004, 0x000E, "DS", "1.5e-05");
  std::vector<uint8_t> pixels;
  for (int voxel = 0; voxel < nx * ny * frames; ++voxel) {
    const uint32_t value = 1000u * static_cast<uint32_t>(voxel + 1);
    for (int byte = 0; byte < bits / 8; ++byte) {
      pixels.push_back(static_cast<uint8_t>(value >> (8 * byte)));
    }
  }
  writer.AddBinary(0x7FE0, 0x0010, "OW", pixels);
  return writer.Bytes();
}

std::vector<Seed> RtDoseSeeds()
{
  return {{"multi-frame-16", Text(RtDoseBytes(16, 4))}, {"one-frame-32", Text(RtDoseBytes(32, 1))}};
}

void WriteSeeds(const fs::path& dir, const std::vector<Seed>& seeds)
{
  fs::create_directories(dir);
  for (const Seed& seed : seeds) {
    std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
  }
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  WriteSeeds(root / "dicom_read_fuzzer", DicomSeeds());
  WriteSeeds(root / "conversion_run_fuzzer", ConversionSeeds());
  WriteSeeds(root / "slice_header_fuzzer", SliceHeaderSeeds());
  WriteSeeds(root / "intersect_fuzzer", IntersectSeeds());
  WriteSeeds(root / "phantom_load_fuzzer", PhantomSeeds());
  WriteSeeds(root / "phantom_preview_fuzzer", PhantomSeeds());
  WriteSeeds(root / "slice_names_fuzzer", SidecarSeeds());
  WriteSeeds(root / "voxel_reader_fuzzer", VoxelReaderSeeds());
  WriteSeeds(root / "structure_set_fuzzer", StructureSetSeeds());
  WriteSeeds(root / "rtdose_fuzzer", RtDoseSeeds());
  return 0;
}
