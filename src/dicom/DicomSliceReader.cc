#include "dicom/DicomSliceReader.hh"

#include <cstring>
#include <vector>

#include "DicomByteOrder.hh"
#include "dicom/codec/DicomCodecBridge.hh"
#include "io/DicomInputFile.hh"
#include "report/DicomReport.hh"
#include "report/DicomReportNames.hh"

namespace
{
const char* const kDeflatedSyntax = "1.2.840.10008.1.2.1.99";
constexpr unsigned int kMetaGroupLength = 0x00020000;

// Element values are kept up to this many bytes and a terminating zero (the
// attributes the converter reads are far shorter; the rest of a longer value
// is skipped).
constexpr std::size_t kValueBufferSize = 8192;

using DicomSliceReader::Outcome;
using Framing = DicomElementReader::Framing;
using Header = DicomElementReader::ElementHeader;

Outcome OutcomeOf(DicomElementReader::Failure failure)
{
  switch (failure) {
    case DicomElementReader::Failure::TooDeep:
      return Outcome::TooDeep;
    case DicomElementReader::Failure::BrokenFraming:
      return Outcome::BrokenFraming;
    default:
      return Outcome::EndOfFile;
  }
}

// A folder or a device is never read; a pipe or a FIFO handed over open is
// read as it streams.
G4bool IsReadable(const std::string& kind)
{
  return kind.empty() || kind == "a FIFO" || kind == "a socket";
}

// The first element of a bare data set, as a DICOM file would have it:
// data elements come in ascending tag order, and private (odd) groups and
// the delimiters do not open a data set.
G4bool IsPlausibleFirst(const Header& header, const DicomInputFile& input)
{
  const unsigned int group = header.tag >> 16;
  const G4bool fits = header.length == DicomTags::kUndefinedLength || input.Fits(header.length);
  return group % 2 == 0 && group <= (DicomTags::kPixelData >> 16) && fits;
}

void DescribeNotDicom(std::ostream& out, const DicomSliceReader::Result& result,
                      const G4String& fileName)
{
  out << fileName << " is not a DICOM file: it has no \"DICM\" marker at byte 128, and ";
  if (result.position < 8) {
    out << "it is too short (" << result.size << " bytes) to hold a data element";
  }
  else {
    out << "its first bytes are no data element (tag " << DicomTags::Text(result.header.tag)
        << " with a value of " << result.header.length << " bytes";
    if (result.size >= 0) {
      out << ", in a file of " << result.size << " bytes";
    }
    out << ')';
  }
  out << ": the slice is skipped";
}

const char* CodeOf(Outcome outcome)
{
  switch (outcome) {
    case Outcome::CompressedSyntax:
    case Outcome::EncapsulatedPixels:
    case Outcome::NotEncapsulated:
    case Outcome::InflateFailed:
      return DicomCode::kCompressedPixelData;
    case Outcome::TooDeep:
      return DicomCode::kSequencesNestedTooDeeply;
    case Outcome::NotRegularFile:
      return DicomCode::kNotARegularFile;
    case Outcome::NotDicom:
      return DicomCode::kNotADicomFile;
    default:
      return DicomCode::kUnexpectedEndOfFile;
  }
}

void DescribeCompressed(std::ostream& out, const DicomSliceReader::Result& result,
                        const G4String& fileName, const char* reason)
{
  const G4String uid = result.attributes.transferSyntaxUID.value_or("");
  out << fileName << ": " << reason << " names compressed pixel data (transfer syntax "
      << (uid.empty() ? G4String("not given") : uid)
      << "), which this converter can't decode: the slice is skipped";
}

// What Pixel Data's framing means under the file's transfer syntax.
Outcome PixelDataOutcome(const DicomSliceReader::Result& result)
{
  const G4bool decoded =
      DicomCodecBridge::Decodes(result.attributes.transferSyntaxUID.value_or(""));
  if (result.header.length == DicomTags::kUndefinedLength) {
    return decoded ? Outcome::PixelData : Outcome::EncapsulatedPixels;
  }
  return decoded ? Outcome::NotEncapsulated : Outcome::PixelData;
}

// A deflated file: the input is put at the end of the file meta information,
// where the deflate stream starts.
G4bool SkipToDeflatedDataSet(DicomInputFile& input, std::int64_t metaEnd,
                             DicomSliceReader::Result& result)
{
  result.position = input.Position();
  if (metaEnd < input.Position()) {
    result.outcome = Outcome::InflateFailed;
    result.why =
        "its file meta information has no Group Length (0002,0000) that says where "
        "the deflated data set starts";
    return false;
  }
  if (!input.Skip(static_cast<std::uint64_t>(metaEnd - input.Position()))) {
    result.outcome = Outcome::EndOfFile;
    return false;
  }
  return true;
}

// Walks the elements of `input` up to Pixel Data, keeping the attributes in
// `result` and the outcome where the walk stopped. True when it stopped at
// the end of a deflated file's meta information, with the input there.
// The functional groups of an Enhanced image are read, not skipped: they
// place its frames.
G4bool ReadFunctionalGroups(DicomElementReader& reader, DicomSliceReader::Result& result,
                            std::vector<char>& value)
{
  auto groups = std::make_shared<DicomFunctionalGroups>();
  if (result.attributes.functionalGroups) {
    *groups = *result.attributes.functionalGroups;
  }
  const G4bool shared = result.header.tag == DicomTags::kSharedFunctionalGroups;
  Framing framing = result.framing;
  const auto take = [&groups, &framing, shared](std::size_t item, unsigned int tag,
                                                const char* text) {
    if (shared) {
      groups->shared.Take(tag, text, framing);
      return;
    }
    if (groups->perFrame.size() <= item) {
      groups->perFrame.resize(item + 1);
    }
    groups->perFrame[item].Take(tag, text, framing);
  };
  if (!reader.ReadSequence(result.framing, result.header, 1, value, take)) {
    return false;
  }
  result.attributes.functionalGroups = std::move(groups);
  return true;
}

G4bool WalkElements(DicomInputFile& input, DicomSliceReader::Result& result, G4bool judgeFirst)
{
  DicomElementReader reader(input);
  std::vector<char> value(kValueBufferSize);
  std::int64_t metaEnd = -1;
  const auto stop = [&result, &reader](Outcome outcome) {
    result.outcome = outcome;
    result.position = reader.Position();
    return false;
  };
  for (;; judgeFirst = false) {
    Header& header = result.header;
    header = Header{};
    if (!reader.ReadHeader(result.framing, header)) {
      return stop(judgeFirst ? Outcome::NotDicom : OutcomeOf(reader.GetFailure()));
    }
    if (judgeFirst && !IsPlausibleFirst(header, input)) {
      return stop(Outcome::NotDicom);
    }
    if (header.tag == DicomTags::kPixelData) {
      return stop(PixelDataOutcome(result));
    }
    const G4bool sequence = !header.explicitVR || (header.vr[0] == 'S' && header.vr[1] == 'Q');
    if (sequence && (header.tag == DicomTags::kSharedFunctionalGroups ||
                     header.tag == DicomTags::kPerFrameFunctionalGroups)) {
      if (!ReadFunctionalGroups(reader, result, value)) {
        return stop(OutcomeOf(reader.GetFailure()));
      }
      continue;
    }
    G4bool skipped = false;
    if (!reader.SkipIfNested(result.framing, header, 1, skipped)) {
      return stop(OutcomeOf(reader.GetFailure()));
    }
    if (skipped) {
      continue;
    }
    if (!reader.ReadValue(header, value)) {
      return stop(OutcomeOf(reader.GetFailure()));
    }
    if (header.tag == kMetaGroupLength) {
      metaEnd = reader.Position() + DicomByteOrder::Decode<std::uint32_t>(value.data(), true);
    }
    result.attributes.Take(header.tag, value.data(), result.framing);
    if (header.tag != DicomTags::kTransferSyntax) {
      continue;
    }
    const G4String& uid = *result.attributes.transferSyntaxUID;
    if (uid == kDeflatedSyntax) {
      return SkipToDeflatedDataSet(input, metaEnd, result);
    }
    if (IsCompressedTransferSyntax(uid) && !DicomCodecBridge::Decodes(uid)) {
      return stop(Outcome::CompressedSyntax);
    }
  }
}
}  // namespace

namespace DicomSliceReader
{
Result Read(std::FILE* dicom)
{
  Result result{Outcome::PixelData,
                {},
                Framing{false, true},
                0,
                {},
                -1,
                DicomCFile::NotRegularKind(dicom),
                {},
                {}};
  if (!IsReadable(result.fileKind)) {
    result.outcome = Outcome::NotRegularFile;
    return result;
  }
  DicomInputFile input(dicom);
  result.size = input.Size();
  char preamble[132];
  const G4bool marked =
      input.Read(preamble, sizeof preamble) && std::memcmp(preamble + 128, "DICM", 4) == 0;
  if (!marked) {
    if (!input.Rewind()) {
      result.outcome = Outcome::RewindFailed;
      return result;
    }
    result.framing.implicit = true;
  }
  // Without the marker, a file that holds anything must open with an element.
  if (WalkElements(input, result, !marked && input.Fits(1))) {
    result.inflated = DicomInflatedDataSet::Inflate(dicom, result.why);
    if (!result.inflated) {
      result.outcome = Outcome::InflateFailed;
      return result;
    }
    DicomInputFile inflated(result.inflated->File());
    WalkElements(inflated, result, false);
  }
  return result;
}

G4bool EndsTheRun(Outcome outcome)
{
  return outcome == Outcome::BrokenFraming || outcome == Outcome::RewindFailed;
}

G4String Describe(const Result& result, const G4String& fileName)
{
  G4ExceptionDescription description;
  switch (result.outcome) {
    case Outcome::PixelData:
      break;
    case Outcome::CompressedSyntax:
      DescribeCompressed(description, result, fileName, "its transfer syntax");
      break;
    case Outcome::EncapsulatedPixels:
      DescribeCompressed(description, result, fileName,
                         "its Pixel Data of undefined length (encapsulated)");
      break;
    case Outcome::NotEncapsulated:
      description << fileName << ": its transfer syntax "
                  << result.attributes.transferSyntaxUID.value_or("")
                  << " names compressed pixel data, but its Pixel Data has a defined length "
                  << "(not encapsulated fragments): the slice is skipped";
      break;
    case Outcome::InflateFailed:
      description << fileName << ": its deflated data set (transfer syntax " << kDeflatedSyntax
                  << ") can't be inflated (" << result.why << "): the slice is skipped";
      break;
    case Outcome::RewindFailed:
      description << fileName << " has no \"DICM\" marker at byte 128 and can't be read again "
                  << "from its first byte as a bare data set";
      break;
    case Outcome::BrokenFraming:
      description << fileName << ": a sequence of defined length holds other than whole items "
                  << "(at byte " << result.position << "), so its data elements can't be framed";
      break;
    case Outcome::TooDeep:
      description << fileName << ": sequences nested more than "
                  << DicomElementReader::kMaxNestingDepth << " levels deep (at byte "
                  << result.position << "): the slice is skipped";
      break;
    case Outcome::EndOfFile:
      description << fileName << " ends before its Pixel Data (after byte " << result.position
                  << "): the slice is skipped";
      break;
    case Outcome::NotRegularFile:
      description << fileName << " is " << result.fileKind
                  << ", not a regular file: the slice is skipped";
      break;
    case Outcome::NotDicom:
      DescribeNotDicom(description, result, fileName);
      break;
  }
  return description.str();
}

// The lines that end a run keep the converter's own words first, so that
// what looked for them still finds them; the file's name follows.
void Report(const Result& result, const G4String& fileName)
{
  switch (result.outcome) {
    case Outcome::PixelData:
      return;
    case Outcome::RewindFailed:
      G4cerr << "[DicomHandler] fseek failed: " << Describe(result, fileName) << G4endl;
      return;
    case Outcome::BrokenFraming:
      G4cerr << "Function read_defined_nested() failed! " << Describe(result, fileName) << G4endl;
      return;
    default:
      DicomReport::Issue(DicomOrigin::kReadFile, CodeOf(result.outcome), FatalException,
                         Describe(result, fileName).c_str());
  }
}
}  // namespace DicomSliceReader
