#include "dicom/DicomSliceReader.hh"

#include <cstring>
#include <vector>

#include "io/DicomInputFile.hh"
#include "report/DicomReport.hh"

namespace
{
const char* const kReadOrigin = "DicomHandler::ReadFile";

// Element values are kept up to this many bytes and a terminating zero (the
// attributes the converter reads are far shorter; the rest of a longer value
// is skipped).
constexpr std::size_t kValueBufferSize = 8192;

using DicomSliceReader::Outcome;
using Framing = DicomElementReader::Framing;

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

void RefuseCompressedPixels(const DicomSliceReader::Result& result, const G4String& fileName,
                            const char* reason)
{
  const G4String uid = result.attributes.transferSyntaxUID.value_or("");
  G4ExceptionDescription description;
  description << fileName << ": " << reason << " names compressed pixel data (transfer syntax "
              << (uid.empty() ? G4String("not given") : uid)
              << "), which this converter can't decode: the slice is skipped";
  DicomReport::Issue(kReadOrigin, "Compressed pixel data", FatalException, description);
}
}  // namespace

namespace DicomSliceReader
{
Result Read(std::FILE* dicom)
{
  Result result{Outcome::PixelData, {}, Framing{false, true}, 0};
  DicomInputFile input(dicom);
  DicomElementReader reader(input);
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
  std::vector<char> value(kValueBufferSize);
  const auto stop = [&result, &reader](Outcome outcome) {
    result.outcome = outcome;
    result.position = reader.Position();
    return result;
  };
  for (;;) {
    DicomElementReader::ElementHeader header{};
    if (!reader.ReadHeader(result.framing, header)) {
      return stop(OutcomeOf(reader.GetFailure()));
    }
    if (header.tag == DicomTags::kPixelData) {
      return stop(header.length == DicomTags::kUndefinedLength ? Outcome::EncapsulatedPixels
                                                               : Outcome::PixelData);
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
    result.attributes.Take(header.tag, value.data(), result.framing);
    if (header.tag == DicomTags::kTransferSyntax &&
        IsCompressedTransferSyntax(*result.attributes.transferSyntaxUID)) {
      return stop(Outcome::CompressedSyntax);
    }
  }
}

G4bool EndsTheRun(Outcome outcome)
{
  return outcome == Outcome::BrokenFraming || outcome == Outcome::RewindFailed;
}

void Report(const Result& result, const G4String& fileName)
{
  G4ExceptionDescription description;
  switch (result.outcome) {
    case Outcome::PixelData:
      return;
    case Outcome::CompressedSyntax:
      RefuseCompressedPixels(result, fileName, "its transfer syntax");
      return;
    case Outcome::EncapsulatedPixels:
      RefuseCompressedPixels(result, fileName, "its Pixel Data of undefined length (encapsulated)");
      return;
    case Outcome::RewindFailed:
      G4cerr << "[DicomHandler] fseek failed" << G4endl;
      return;
    case Outcome::BrokenFraming:
      G4cerr << "Function read_defined_nested() failed!" << G4endl;
      return;
    case Outcome::TooDeep:
      description << fileName << ": sequences nested more than "
                  << DicomElementReader::kMaxNestingDepth << " levels deep (at byte "
                  << result.position << "): the slice is skipped";
      DicomReport::Issue(kReadOrigin, "Sequences nested too deeply", FatalException, description);
      return;
    case Outcome::EndOfFile:
      description << fileName << " ends before its Pixel Data (after byte " << result.position
                  << "): the slice is skipped";
      DicomReport::Issue(kReadOrigin, "Unexpected end of file", FatalException, description);
      return;
  }
}
}  // namespace DicomSliceReader
