// ReadDicomStructureSet: an RT Structure Set's ROIs and contours from the
// tree of its data set (DicomItemTree), judged as they are taken.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "DicomStructureSet.hh"
#include "dicom/DicomElementReader.hh"
#include "dicom/DicomGeometryValues.hh"
#include "io/DicomInputFile.hh"
#include "structures/DicomItemTree.hh"

namespace
{
// The structure set's own tags; those it shares with images are DicomTags'.
namespace Tag
{
using namespace DicomTags;
constexpr unsigned int kStructureSetLabel = 0x30060002;
constexpr unsigned int kReferencedFrames = 0x30060010;
constexpr unsigned int kReferencedStudies = 0x30060012;
constexpr unsigned int kReferencedSeries = 0x30060014;
constexpr unsigned int kStructureSetRois = 0x30060020;
constexpr unsigned int kRoiNumber = 0x30060022;
constexpr unsigned int kRoiFrameOfReferenceUID = 0x30060024;
constexpr unsigned int kRoiName = 0x30060026;
constexpr unsigned int kRoiDisplayColour = 0x3006002A;
constexpr unsigned int kRoiContours = 0x30060039;
constexpr unsigned int kContours = 0x30060040;
constexpr unsigned int kContourGeometricType = 0x30060042;
constexpr unsigned int kNumberOfContourPoints = 0x30060046;
constexpr unsigned int kContourData = 0x30060050;
constexpr unsigned int kObservations = 0x30060080;
constexpr unsigned int kReferencedRoiNumber = 0x30060084;
constexpr unsigned int kInterpretedType = 0x300600A4;
}  // namespace Tag

// The UID of RT Structure Set Storage. It decides only when a file gives no Modality.
const char* const kStructureSetClass = "1.2.840.10008.5.1.4.1.1.481.3";
const char* const kClosedPlanar = "CLOSED_PLANAR";

const DicomItemTree::Schema& StructureSetSchema()
{
  // Built once, at the first call. The reference handed out stays valid for the rest of the run.
  static const DicomItemTree::Schema schema = [] {
    DicomItemTree::Schema s;
    // Key 0 stands for the top of the data set; the other keys are sequences whose items hold the
    // listed ones. The Take methods below walk the same nesting, so a level they newly read needs
    // its entry here too.
    s.sequences[0] = {Tag::kReferencedFrames, Tag::kStructureSetRois, Tag::kRoiContours,
                      Tag::kObservations};
    s.sequences[Tag::kReferencedFrames] = {Tag::kReferencedStudies};
    s.sequences[Tag::kReferencedStudies] = {Tag::kReferencedSeries};
    s.sequences[Tag::kRoiContours] = {Tag::kContours};
    // One flat list for all levels: the same Referenced ROI Number tag is read from contour items
    // and from observation items.
    s.values = {Tag::kSOPClassUID,
                Tag::kSOPInstanceUID,
                Tag::kModality,
                Tag::kStudyInstanceUID,
                Tag::kSeriesInstanceUID,
                Tag::kFrameOfReferenceUID,
                Tag::kStructureSetLabel,
                Tag::kRoiNumber,
                Tag::kRoiFrameOfReferenceUID,
                Tag::kRoiName,
                Tag::kRoiDisplayColour,
                Tag::kContourGeometricType,
                Tag::kNumberOfContourPoints,
                Tag::kContourData,
                Tag::kReferencedRoiNumber,
                Tag::kInterpretedType};
    // Contour Data as text takes at most about 50 bytes a point.
    s.largestKeptBytes = DicomStructureSet::kLargestTotalPoints * 50;
    return s;
  }();
  return schema;
}

// A text value without its padding (blanks, and the zero byte of a UI).
std::string Trimmed(const std::string* value)
{
  if (value == nullptr) {
    return {};
  }
  // The length 2 is spelled out because the zero byte would otherwise end the set after the blank.
  // "CT " and "CT" with a zero byte behind it both give "CT".
  const std::size_t first = value->find_first_not_of(" \0", 0, 2);
  // Nothing but padding gives an empty text, as an absent value does, so callers treat the two
  // alike.
  if (first == std::string::npos) {
    return {};
  }
  const std::size_t last = value->find_last_not_of(" \0", std::string::npos, 2);
  return value->substr(first, last - first + 1);
}

// The numbers of a backslash-separated list (DS or IS), each wholly a
// number but for blanks around it; false at the first that is not, with
// `bad` its text.
template <class Number>
bool ReadNumbers(const std::string& text, std::vector<Number>& numbers, std::string& bad)
{
  // The caller's list is replaced, not extended. After a failure it holds the numbers that came
  // before the bad one.
  numbers.clear();
  std::size_t start = 0;
  // One field a pass, and at least one pass: an empty text counts as one empty field and is
  // refused.
  for (;;) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && (text[first] == ' ' || text[first] == '\0')) {
      ++first;
    }
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\0')) {
      --last;
    }
    // DS and IS allow a leading plus sign, which from_chars does not accept, so it is stepped
    // over.
    const char* begin = text.data() + first + (first < last && text[first] == '+' ? 1 : 0);
    Number number{};
    // from_chars stops at the first character that doesn't fit, so its end must be the field's
    // end: "12x" is refused, and so is "3.5" when Number is an integer type.
    const auto parsed = std::from_chars(begin, text.data() + last, number);
    // DS has no text for infinity or NaN, which from_chars would read.
    if (first == last || parsed.ec != std::errc() || parsed.ptr != text.data() + last ||
        !std::isfinite(static_cast<double>(number))) {
      // Cut to 40 characters, since the text ends up in a message.
      bad = text.substr(first, std::min<std::size_t>(last - first, 40));
      return false;
    }
    numbers.push_back(number);
    if (end == text.size()) {
      return true;
    }
    // After a backslash at the very end, start equals the text's size; the next pass finds an
    // empty field and fails, so "1\2\" is not a list of two.
    start = end + 1;
  }
}

// No value for an absent text, a malformed one, a list such as "3\4" or a number outside int's
// range. Callers can't tell these apart.
std::optional<int> ReadInteger(const std::string* value)
{
  std::vector<long> numbers;
  std::string bad;
  if (value == nullptr || !ReadNumbers(*value, numbers, bad) || numbers.size() != 1 ||
      numbers[0] < INT32_MIN || numbers[0] > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(numbers[0]);
}

// All three parts or nothing: "255\128\0" gives {255, 128, 0}, while "255\128" and "256\0\0" give
// no colour.
std::optional<std::array<int, 3>> ReadColour(const std::string* value)
{
  std::vector<long> numbers;
  std::string bad;
  if (value == nullptr || !ReadNumbers(*value, numbers, bad) || numbers.size() != 3) {
    return std::nullopt;
  }
  std::array<int, 3> colour{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (numbers[i] < 0 || numbers[i] > 255) {
      return std::nullopt;
    }
    colour[i] = static_cast<int>(numbers[i]);
  }
  return colour;
}

// Fills one set from the root of a tree. A step that finds the file unusable calls Refuse and
// returns false, which stops the steps after it and leaves the set half filled;
// ReadDicomStructureSet then drops it. Lesser faults become notes in the set and reading goes on.
class SetReader
{
 public:
  SetReader(const std::string& name, DicomStructureSet& set) : fileName(name), set(set) {}

  // Modality has the last word: with "CT" there, the structure set class does not count. Being
  // static, it needs no reader, so it can also judge a tree whose reading ended with a problem.
  static bool SaysStructureSet(const DicomItemNode& root)
  {
    const std::string modality = Trimmed(root.Value(Tag::kModality));
    const std::string sopClass = Trimmed(root.Value(Tag::kSOPClassUID));
    return modality == "RTSTRUCT" || (modality.empty() && sopClass == kStructureSetClass);
  }

  // The order matters. TakeRois must come first because contours and observations are matched to
  // its ROIs by number, and TakeFrameOfRoi fills the frame only if TakeReferencedFrames found
  // none.
  bool Read(const DicomItemNode& root)
  {
    if (!SaysStructureSet(root)) {
      const std::string modality = Trimmed(root.Value(Tag::kModality));
      return Refuse("it is not an RT Structure Set (Modality " +
                    (modality.empty() ? std::string("not given") : modality) + ")");
    }
    set.sopInstanceUID = Trimmed(root.Value(Tag::kSOPInstanceUID));
    set.label = Trimmed(root.Value(Tag::kStructureSetLabel));
    set.studyInstanceUID = Trimmed(root.Value(Tag::kStudyInstanceUID));
    TakeReferencedFrames(root);
    return TakeRois(root) && TakeContours(root) && TakeObservations(root) && TakeFrameOfRoi();
  }

  // Set by Refuse; meaningful once Read has returned false.
  std::string problem;

 private:
  // Returns false so that a step can refuse and leave in one statement.
  bool Refuse(const std::string& what)
  {
    problem = fileName + ": " + what;
    return false;
  }

  // The first frame UID that isn't empty becomes the set's, but series UIDs are gathered from all
  // the frames, in file order and with repeats kept. Nothing here can refuse the file.
  void TakeReferencedFrames(const DicomItemNode& root)
  {
    for (const DicomItemNode& frame : root.Items(Tag::kReferencedFrames)) {
      if (set.frameOfReferenceUID.empty()) {
        set.frameOfReferenceUID = Trimmed(frame.Value(Tag::kFrameOfReferenceUID));
      }
      for (const DicomItemNode& study : frame.Items(Tag::kReferencedStudies)) {
        for (const DicomItemNode& series : study.Items(Tag::kReferencedSeries)) {
          const std::string uid = Trimmed(series.Value(Tag::kSeriesInstanceUID));
          if (!uid.empty()) {
            set.referencedSeriesUIDs.push_back(uid);
          }
        }
      }
    }
  }

  // ROIs are counted from 1 for the message, as an item without a usable number has nothing else
  // to be named by.
  bool TakeRois(const DicomItemNode& root)
  {
    std::size_t index = 0;
    for (const DicomItemNode& item : root.Items(Tag::kStructureSetRois)) {
      ++index;
      const std::optional<int> number = ReadInteger(item.Value(Tag::kRoiNumber));
      if (!number) {
        return Refuse("item " + std::to_string(index) +
                      " of its Structure Set ROI Sequence (3006,0020) has no ROI Number "
                      "(3006,0022) that is one integer");
      }
      // Numbers must be unique: FindRoi returns the first match, so a second ROI of the same
      // number would never get its contours.
      if (FindRoi(*number) != nullptr) {
        return Refuse("its ROI Number " + std::to_string(*number) + " is given to two ROIs");
      }
      DicomStructureSet::Roi roi;
      roi.number = *number;
      roi.name = Trimmed(item.Value(Tag::kRoiName));
      roi.frameOfReferenceUID = Trimmed(item.Value(Tag::kRoiFrameOfReferenceUID));
      set.rois.push_back(std::move(roi));
    }
    return true;
  }

  // The pointer leads into set.rois and would dangle if an ROI were added. TakeRois alone adds
  // them, and it is done before a found pointer is kept in use.
  DicomStructureSet::Roi* FindRoi(int number)
  {
    for (DicomStructureSet::Roi& roi : set.rois) {
      if (roi.number == number) {
        return &roi;
      }
    }
    return nullptr;
  }

  // Number and name together, as in "ROI 3 (Heart)", because names may repeat.
  static std::string RoiText(const DicomStructureSet::Roi& roi)
  {
    return "ROI " + std::to_string(roi.number) + " (" + roi.name + ")";
  }

  // The points all closed contours announce, counted before any is read.
  bool CountPoints(const DicomItemNode& root)
  {
    std::size_t total = 0;
    for (const DicomItemNode& item : root.Items(Tag::kRoiContours)) {
      for (const DicomItemNode& contour : item.Items(Tag::kContours)) {
        const std::optional<int> count = ReadInteger(contour.Value(Tag::kNumberOfContourPoints));
        // Missing and negative counts are passed over here; TakeContour refuses them when it comes
        // to such a contour.
        if (count && *count > 0 &&
            Trimmed(contour.Value(Tag::kContourGeometricType)) == kClosedPlanar) {
          total += static_cast<std::size_t>(*count);
        }
      }
    }
    // Refuse returns false, so the right side both sets the message and gives the result.
    return total <= DicomStructureSet::kLargestTotalPoints ||
           Refuse("its contours hold " + std::to_string(total) + " points, more than the " +
                  std::to_string(DicomStructureSet::kLargestTotalPoints) + " a file may hold");
  }

  // The announced points are summed first, so a file over the limit is refused before any
  // coordinate is parsed. The sum can be relied on as a bound because TakeContour accepts a
  // contour only if its values match its announced count.
  bool TakeContours(const DicomItemNode& root)
  {
    if (!CountPoints(root)) {
      return false;
    }
    for (const DicomItemNode& item : root.Items(Tag::kRoiContours)) {
      const std::optional<int> number = ReadInteger(item.Value(Tag::kReferencedRoiNumber));
      // An unreadable number and one that no ROI has end alike: the item's contours are dropped
      // with a note, and the file is still read.
      DicomStructureSet::Roi* roi = number ? FindRoi(*number) : nullptr;
      if (roi == nullptr) {
        set.notes.push_back("contours of an ROI the Structure Set ROI Sequence does not list (" +
                            Trimmed(item.Value(Tag::kReferencedRoiNumber)) + ") left out");
        continue;
      }
      // A missing or malformed colour leaves the ROI without one; it is no reason to refuse the
      // file.
      roi->colour = ReadColour(item.Value(Tag::kRoiDisplayColour));
      // Counts contours of other types too, so the number in a message is the contour's place in
      // its sequence, from 1.
      std::size_t index = 0;
      for (const DicomItemNode& contour : item.Items(Tag::kContours)) {
        ++index;
        if (!TakeContour(contour, index, *roi)) {
          return false;
        }
      }
      // Called after the item's last contour, so that a note gives a total and not one line per
      // contour.
      NoteLeftOut(*roi);
    }
    return true;
  }

  // True means kept or left out for its type; false means the whole file is refused.
  bool TakeContour(const DicomItemNode& contour, std::size_t index, DicomStructureSet::Roi& roi)
  {
    const std::string type = Trimmed(contour.Value(Tag::kContourGeometricType));
    // The type is judged before count and data, so a contour that is not closed can't get the file
    // refused for its numbers.
    if (type != kClosedPlanar) {
      CountLeftOut(roi, type.empty() ? std::string("untyped") : type);
      return true;
    }
    const std::string where = "contour " + std::to_string(index) + " of " + RoiText(roi);
    const std::optional<int> count = ReadInteger(contour.Value(Tag::kNumberOfContourPoints));
    // A count of 0 passes: with no Contour Data the contour is kept without points.
    if (!count || *count < 0) {
      return Refuse(where + " has no Number of Contour Points (3006,0046) that is a count");
    }
    // Judged before the data is parsed, so an oversized contour costs no conversion.
    if (static_cast<std::size_t>(*count) > DicomStructureSet::kLargestContourPoints) {
      return Refuse(where + " has " + std::to_string(*count) + " points, more than the " +
                    std::to_string(DicomStructureSet::kLargestContourPoints) +
                    " a contour may hold");
    }
    const std::string* data = contour.Value(Tag::kContourData);
    std::vector<double> values;
    std::string bad;
    // Absent data leaves the list empty, and the comparison of sizes below reports it, for
    // instance as 4 points but 0 values.
    if (data != nullptr && !ReadNumbers(*data, values, bad)) {
      return Refuse(where + " has Contour Data (3006,0050) that is not all numbers (\"" + bad +
                    "\")");
    }
    // 4 points need exactly 12 values; 11 or 13 are refused. The loop below depends on this, as it
    // reads three values a step without looking for the end. The count is widened before it is
    // multiplied, so the product can't overflow int.
    if (values.size() != 3 * static_cast<std::size_t>(*count)) {
      return Refuse(where + " gives " + std::to_string(*count) + " points but " +
                    std::to_string(values.size()) +
                    " Contour Data (3006,0050) values, where three a point are needed");
    }
    DicomStructureSet::Contour kept;
    kept.points.reserve(static_cast<std::size_t>(*count));
    for (std::size_t i = 0; i < values.size(); i += 3) {
      for (std::size_t j = i; j < i + 3; ++j) {
        // Written as "not within" rather than "beyond", so that a NaN would be refused too.
        if (!(std::abs(values[j]) <= DicomGeometryValues::kLargestCoordinate)) {
          std::ostringstream what;
          what << where << " has a point at " << values[j]
               << " mm: no part of a patient lies more than "
               << DicomGeometryValues::kLargestCoordinate << " mm from the frame's origin";
          return Refuse(what.str());
        }
      }
      kept.points.push_back({values[i], values[i + 1], values[i + 2]});
    }
    roi.contours.push_back(std::move(kept));
    return true;
  }

  // One entry a type, in the order the types first turn up.
  static void CountLeftOut(DicomStructureSet::Roi& roi, const std::string& type)
  {
    for (auto& [kind, count] : roi.leftOut) {
      if (kind == type) {
        ++count;
        return;
      }
    }
    roi.leftOut.emplace_back(type, 1);
  }

  // Gives lines such as "ROI 3 (Heart): 2 POINT contours left out (they enclose no volume)".
  void NoteLeftOut(const DicomStructureSet::Roi& roi)
  {
    for (const auto& [kind, count] : roi.leftOut) {
      set.notes.push_back(RoiText(roi) + ": " + std::to_string(count) + " " + kind + " contour" +
                          (count == 1 ? "" : "s") + " left out (they enclose no volume)");
    }
  }

  // An observation of an unlisted ROI is skipped without a note, and of several for one ROI the
  // last decides. It returns true in all cases, only to fit the chain in Read.
  bool TakeObservations(const DicomItemNode& root)
  {
    for (const DicomItemNode& item : root.Items(Tag::kObservations)) {
      const std::optional<int> number = ReadInteger(item.Value(Tag::kReferencedRoiNumber));
      if (DicomStructureSet::Roi* roi = number ? FindRoi(*number) : nullptr) {
        roi->interpretedType = Trimmed(item.Value(Tag::kInterpretedType));
      }
    }
    return true;
  }

  // Without a Referenced Frame of Reference Sequence the ROIs say the frame.
  bool TakeFrameOfRoi()
  {
    // Only the first ROI is asked. Others may name another frame, which
    // DicomStructureFrameMismatch finds later.
    if (set.frameOfReferenceUID.empty() && !set.rois.empty()) {
      set.frameOfReferenceUID = set.rois.front().frameOfReferenceUID;
    }
    return true;
  }

  // Both are references: the name and the set must outlive the reader.
  const std::string& fileName;
  DicomStructureSet& set;
};
}  // namespace

// The name must match exactly. TakeRois doesn't ask for unique names, so the first ROI of that
// name is returned, or null; the pointer is good as long as rois is unchanged.
const DicomStructureSet::Roi* DicomStructureSet::Find(const std::string& name) const
{
  for (const Roi& roi : rois) {
    if (roi.name == name) {
      return &roi;
    }
  }
  return nullptr;
}

// On failure problem says why and set is not assigned.
DicomStructureSetReading ReadDicomStructureSet(const std::string& path, const std::string& fileName)
{
  DicomStructureSetReading reading;
  // Asked before opening, since opening something like a named pipe could block until a writer
  // comes.
  const std::string kind = DicomCFile::NotRegularKind(path);
  if (!kind.empty()) {
    reading.problem = fileName + " is " + kind + ", not a regular file";
    return reading;
  }
  const DicomCFile::Ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reading.problem = fileName + " can't be opened";
    return reading;
  }
  const DicomItemTree::Result tree =
      DicomItemTree::Read(file.get(), StructureSetSchema(), fileName);
  // Judged before the tree's problem is looked at, so a caller can tell a damaged structure set
  // from a file of another kind.
  reading.structureSet = SetReader::SaysStructureSet(tree.root);
  if (!tree.problem.empty()) {
    reading.problem = tree.problem;
    return reading;
  }
  DicomStructureSet set;
  set.file = fileName;
  SetReader reader(fileName, set);
  if (!reader.Read(tree.root)) {
    reading.problem = reader.problem;
    return reading;
  }
  reading.set = std::move(set);
  return reading;
}

// Empty when the contours can be placed on the series, otherwise a sentence that says why not.
std::string DicomStructureFrameMismatch(const DicomStructureSet& set,
                                        const std::string& seriesFrameUID)
{
  const auto mismatch = [&](const std::string& frame, const std::string& whose) {
    return set.file + (whose.empty() ? std::string() : " (" + whose + ")") +
           " is drawn in the frame of reference " + (frame.empty() ? "it does not name" : frame) +
           ", the series is in " +
           (seriesFrameUID.empty() ? std::string("none it names") : seriesFrameUID) +
           ": its contours can't be placed on the series";
  };
  // The empty series frame needs its own test: two empty UIDs would compare equal and pass for a
  // match.
  if (seriesFrameUID.empty() || set.frameOfReferenceUID != seriesFrameUID) {
    return mismatch(set.frameOfReferenceUID, "");
  }
  // The set has one frame UID but each ROI may name its own, so one stray ROI fails the whole set.
  // An ROI that names none is taken to follow the set.
  for (const DicomStructureSet::Roi& roi : set.rois) {
    if (!roi.frameOfReferenceUID.empty() && roi.frameOfReferenceUID != seriesFrameUID) {
      return mismatch(roi.frameOfReferenceUID,
                      "ROI " + std::to_string(roi.number) + ", " + roi.name);
    }
  }
  return {};
}
