#include "dicom/DicomDecodeAhead.hh"

#include <iterator>
#include <memory>
#include <utility>

#include "dicom/DicomElementReader.hh"
#include "dicom/DicomFrameFragments.hh"
#include "dicom/DicomFramePositions.hh"
#include "dicom/DicomPixelReader.hh"
#include "dicom/DicomSliceReader.hh"
#include "dicom/codec/DicomCodecBridge.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomFolder.hh"
#include "io/DicomInputFile.hh"

namespace
{
using Job = DicomFrameDecoder::Job;

// The frame every frame of the image is decoded as; false when the file
// leaves part of it to the slice before.
G4bool FrameOf(const DicomSliceAttributes& attributes, DicomCodecBridge::Frame& frame)
{
  if (!attributes.rows || !attributes.columns || !attributes.bitsAllocated ||
      !attributes.pixelRepresentation) {
    return false;
  }
  frame = {*attributes.rows, *attributes.columns, *attributes.bitsAllocated,
           attributes.bitsStored.value_or(*attributes.bitsAllocated),
           *attributes.pixelRepresentation};
  return true;
}

// How many frames the loop decodes from the image: one, or each frame of a
// multi-frame image whose frames can be placed.
G4int FramesOf(const DicomSliceAttributes& attributes, long pixelBytes)
{
  if (!DicomFramePositions::IsMultiFrame(attributes)) {
    return 1;
  }
  const DicomFramePlan plan = DicomFramePositions::Plan(attributes, pixelBytes);
  return plan.refusal.empty() ? static_cast<G4int>(plan.frames.size()) : 0;
}

// The compressed frames of one slice file, in the order the loop decodes
// them; none when it holds none, or not in a way the loop would decode.
std::vector<Job> FramesIn(const std::string& path)
{
  if (!DicomCFile::NotRegularKind(path).empty()) {
    return {};
  }
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return {};
  }
  const DicomSliceReader::Result read = DicomSliceReader::Read(file.get());
  const G4String uid = read.attributes.transferSyntaxUID.value_or("");
  DicomCodecBridge::Frame frame{};
  if (read.outcome != DicomSliceReader::Outcome::PixelData || !read.Encapsulated() ||
      !DicomCodecBridge::Decodes(uid) || !FrameOf(read.attributes, frame)) {
    return {};
  }
  const G4int frames = FramesOf(read.attributes, DicomCFile::BytesLeft(read.PixelFile(file.get())));
  DicomInputFile input(read.PixelFile(file.get()));
  DicomElementReader reader(input);
  std::vector<char> stream;
  DicomElementReader::FragmentLayout layout;
  if (frames == 0 || !reader.ReadFragments({false, true}, stream, layout)) {
    return {};
  }
  if (!DicomFramePositions::IsMultiFrame(read.attributes)) {
    return {Job{uid, frame, std::move(stream)}};
  }
  const DicomFrameFragments map = DicomFrameFragments::Map(layout, stream, frames, uid);
  std::vector<Job> jobs;
  for (const DicomFrameFragments::Span& span : map.frames) {
    const auto begin = stream.begin();
    jobs.push_back({uid, frame,
                    std::vector<char>(begin + static_cast<std::ptrdiff_t>(span.begin),
                                      begin + static_cast<std::ptrdiff_t>(span.end))});
  }
  return jobs;
}

// The upcoming frames, one file at a time.
class SliceFiles
{
 public:
  explicit SliceFiles(std::vector<std::string> paths)
      : paths(std::make_shared<std::vector<std::string>>(std::move(paths)))
  {
  }
  G4bool operator()(std::vector<Job>& jobs)
  {
    if (next >= paths->size()) {
      return false;
    }
    std::vector<Job> frames = FramesIn((*paths)[next++]);
    std::move(frames.begin(), frames.end(), std::back_inserter(jobs));
    return true;
  }

 private:
  std::shared_ptr<const std::vector<std::string>> paths;
  std::size_t next = 0;
};
}  // namespace

std::vector<std::string> DicomDecodeAhead::SlicePaths(std::FILE* driver, G4int count,
                                                      const std::string& folder)
{
  std::vector<std::string> paths;
  const long start = std::ftell(driver);
  if (start < 0) {
    return paths;
  }
  G4String name;
  while (static_cast<G4int>(paths.size()) < count &&
         DicomDriverFile::NextSliceName(driver, name) == DicomDriverFile::WordResult::Read) {
    paths.push_back(DicomPathIn(folder, name + ".dcm"));
  }
  if (std::fseek(driver, start, SEEK_SET) != 0) {
    paths.clear();
  }
  return paths;
}

DicomDecodeAhead::DicomDecodeAhead(DicomPixelReader& reader, std::vector<std::string> paths)
    : reader(reader)
{
  if (!paths.empty()) {
    reader.DecodeAhead(SliceFiles(std::move(paths)));
  }
}

DicomDecodeAhead::~DicomDecodeAhead()
{
  reader.StopDecoding();
}
