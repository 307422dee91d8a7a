#include "StructureSets.hh"

#include <algorithm>

#include "SeriesChoice.hh"
#include "SeriesIndex.hh"

namespace
{
bool BelongsToSeries(const FolderStructureSet& found, const SliceAttributes& series)
{
  if (!found.reading.set) {
    return true;  // unread: shown as refused, whichever series it was for
  }
  const DicomStructureSet& set = *found.reading.set;
  const auto& referenced = set.referencedSeriesUIDs;
  return std::find(referenced.begin(), referenced.end(), series.seriesInstanceUID) !=
             referenced.end() ||
         (!set.frameOfReferenceUID.empty() &&
          set.frameOfReferenceUID == series.frameOfReferenceUID);
}

std::string RoiLine(const DicomStructureSet::Roi& roi)
{
  std::string line = "  ROI " + std::to_string(roi.number) + " \"" + roi.name + "\"";
  if (!roi.interpretedType.empty()) {
    line += " " + roi.interpretedType;
  }
  return line + ", " + Plural(roi.contours.size(), "closed contour");
}

void ListOne(const DicomStructureSet& set, StructureSetListing& listing)
{
  std::string head = "structure set " + set.file;
  if (!set.label.empty()) {
    head += " \"" + set.label + "\"";
  }
  listing.lines.push_back(head + ": " + Plural(set.rois.size(), "ROI"));
  for (const DicomStructureSet::Roi& roi : set.rois) {
    listing.lines.push_back(RoiLine(roi));
  }
  for (const std::string& note : set.notes) {
    listing.lines.push_back("  " + note);
  }
}

std::string FileNameOf(const std::string& shown)
{
  return std::filesystem::path(shown).filename().string();
}
}  // namespace

bool ReadFolderStructureSet(const std::filesystem::path& path, const std::string& shownPath,
                            std::vector<FolderStructureSet>& sets)
{
  DicomStructureSetReading reading = ReadDicomStructureSet(path.string(), shownPath);
  if (!reading.structureSet) {
    return false;
  }
  sets.push_back({path.filename().string(), std::move(reading)});
  return true;
}

UsableStructureSets ChooseUsableStructureSets(const std::vector<FolderStructureSet>& sets,
                                              const SliceAttributes& series,
                                              const std::string& asked)
{
  UsableStructureSets usable;
  bool askedFound = false;
  for (const FolderStructureSet& found : sets) {
    if (!asked.empty() && found.fileName != FileNameOf(asked)) {
      continue;
    }
    askedFound = true;
    if (!BelongsToSeries(found, series)) {
      continue;
    }
    if (!found.reading.set) {
      usable.warnings.push_back(found.reading.problem + ": the structure set is left out");
      continue;
    }
    const std::string mismatch =
        DicomStructureFrameMismatch(*found.reading.set, series.frameOfReferenceUID);
    if (!mismatch.empty()) {
      usable.warnings.push_back(mismatch);
      continue;
    }
    usable.sets.push_back(&*found.reading.set);
  }
  if (!asked.empty() && (!askedFound || usable.sets.empty())) {
    usable.problem = askedFound ? "--structures " + asked + " can't be used with the series"
                                : "--structures " + asked + " is no structure set of the folder";
  }
  return usable;
}

StructureSetListing ListStructureSets(const std::vector<FolderStructureSet>& sets,
                                      const std::vector<SliceAttributes>& slices,
                                      const std::string& asked)
{
  StructureSetListing listing;
  if (slices.empty()) {
    return listing;
  }
  UsableStructureSets chosen = ChooseUsableStructureSets(sets, slices.front(), asked);
  listing.warnings = std::move(chosen.warnings);
  listing.problem = std::move(chosen.problem);
  if (!listing.problem.empty()) {
    return listing;
  }
  const std::vector<const DicomStructureSet*>& usable = chosen.sets;
  for (const DicomStructureSet* set : usable) {
    ListOne(*set, listing);
  }
  if (usable.size() == 1) {
    listing.lines.push_back("a conversion with --structures " +
                            (asked.empty() ? std::string("auto") : usable.front()->file) +
                            " uses " + usable.front()->file);
  }
  else if (usable.size() > 1) {
    listing.lines.push_back(Plural(usable.size(), "structure set") +
                            " reference the series: --structures auto uses none of them; "
                            "name one with --structures FILE");
  }
  return listing;
}
