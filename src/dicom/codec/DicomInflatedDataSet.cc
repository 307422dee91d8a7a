#include "dicom/codec/DicomInflatedDataSet.hh"

#include <zlib.h>

#include <algorithm>
#include <sstream>

namespace
{
constexpr std::size_t kChunk = std::size_t{1} << 16;

// The inflater's state, ended when it goes.
class Inflater
{
 public:
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater()
  {
    if (ready) {
      inflateEnd(&stream);
    }
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates all of `in` (the file's bytes, read chunk by chunk) into out.
  bool Run(std::FILE* in, std::vector<char>& out, std::string& why);

 private:
  z_stream stream{};
  bool ready = false;
};

// Room for `size` bytes, doubled as it grows but never past the cap and a
// chunk: a vector left to grow on its own would, at the cap, briefly hold
// its old and new storage, half again the cap.
void Grow(std::vector<char>& out, std::size_t size)
{
  if (size <= out.capacity()) {
    return;
  }
  const std::size_t most = DicomInflatedDataSet::kMaxInflatedBytes + kChunk;
  out.reserve(std::min(most, std::max(size, 2 * out.capacity())));
}

bool Inflater::Run(std::FILE* in, std::vector<char>& out, std::string& why)
{
  if (!ready) {
    why = "zlib could not start";
    return false;
  }
  std::vector<unsigned char> input(kChunk);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const std::size_t got = std::fread(input.data(), 1, input.size(), in);
    if (got == 0) {
      why = "the deflate stream ends before its last block";
      return false;
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(got);
    while (stream.avail_in > 0 && status != Z_STREAM_END) {
      if (out.size() >= DicomInflatedDataSet::kMaxInflatedBytes) {
        std::ostringstream text;
        text << "it inflates to more than " << (DicomInflatedDataSet::kMaxInflatedBytes >> 20)
             << " MiB";
        why = text.str();
        return false;
      }
      const std::size_t start = out.size();
      Grow(out, start + kChunk);
      out.resize(start + kChunk);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
      stream.avail_out = static_cast<uInt>(kChunk);
      status = inflate(&stream, Z_NO_FLUSH);
      out.resize(start + kChunk - stream.avail_out);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        why = stream.msg != nullptr ? stream.msg : "the deflate stream is corrupt";
        return false;
      }
    }
  }
  return true;
}
}  // namespace

std::shared_ptr<DicomInflatedDataSet> DicomInflatedDataSet::Inflate(std::FILE* deflated,
                                                                    std::string& why)
{
  auto inflated = std::make_shared<DicomInflatedDataSet>();
  if (!Inflater().Run(deflated, inflated->bytes, why)) {
    return nullptr;
  }
  if (inflated->bytes.empty()) {
    why = "it inflates to no data set";
    return nullptr;
  }
  inflated->file.reset(fmemopen(inflated->bytes.data(), inflated->bytes.size(), "rb"));
  if (!inflated->file) {
    why = "the inflated data set could not be opened";
    return nullptr;
  }
  return inflated;
}
