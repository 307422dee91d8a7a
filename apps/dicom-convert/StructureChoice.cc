/*
 * Settles on one structure set in three steps: it reads the first slice that Data.dat lists,
 * gathers the candidate sets from the folder, and keeps those usable with that slice's series.
 * When no choice can be made, the result holds the reason in its problem text and no set. The
 * slice comes first, because without its attributes there is nothing to match the sets against.
 */
#include "StructureChoice.hh"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "SeriesIndex.hh"
#include "StructureSets.hh"
#include "driver/DicomDriverFile.hh"

namespace
{
constexpr const char* kAuto = "auto";

// The first slice Data.dat lists, as the index reads it; empty when there
// is none that can be read.
std::optional<SliceAttributes> FirstListedSlice(const std::string& directory, std::string& problem)
{
  const std::filesystem::path folder(directory);
  const std::string dataFile = (folder / DicomDriverFile::kFileName).string();
  std::FILE* in = std::fopen(dataFile.c_str(), "r");
  if (in == nullptr) {
    problem = "--structures needs the series of " + dataFile + ", which can't be opened";
    return std::nullopt;
  }
  const std::vector<G4String> names = DicomDriverFile::ListedSliceNames(in);
  std::fclose(in);
  if (names.empty()) {
    problem = "--structures needs the series of " + dataFile + ", which lists no slice";
    return std::nullopt;
  }
  // Data.dat lists names without the extension: an entry "s1" is read from s1.dcm.
  const std::string fileName = names.front() + ".dcm";
  SliceRead read = ReadSliceAsConverted((folder / fileName).string(), fileName);
  if (read.kind != SliceRead::Kind::Slice) {
    problem = "--structures needs the series' UIDs from " + fileName + ": " + read.problem;
    return std::nullopt;
  }
  // Moved explicitly, since returning a member of a local would otherwise copy it.
  return std::move(read.attributes);
}

// The structure sets among the regular files of `directory` (only `asked`
// unless it is "auto").
std::vector<FolderStructureSet> FolderStructureSets(const std::string& directory,
                                                    const std::string& asked)
{
  std::vector<FolderStructureSet> sets;
  std::error_code error;
  // A named file is read alone, without listing the folder.
  if (asked != kAuto) {
    const std::filesystem::path path = std::filesystem::path(directory) / asked;
    ReadFolderStructureSet(path, asked, sets);
    return sets;
  }
  std::vector<std::filesystem::path> files;
  // With the error code, a folder that can't be opened yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file(error)) {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting gives the sets the same order on every run.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    ReadFolderStructureSet(file, file.filename().string(), sets);
  }
  return sets;
}
}  // namespace

ChosenStructureSet ChooseStructureSet(const std::string& directory, const std::string& asked)
{
  ChosenStructureSet chosen;
  const std::optional<SliceAttributes> series = FirstListedSlice(directory, chosen.problem);
  if (!series) {
    return chosen;
  }
  const std::vector<FolderStructureSet> sets = FolderStructureSets(directory, asked);
  UsableStructureSets usable =
      ChooseUsableStructureSets(sets, *series, asked == kAuto ? std::string() : asked);
  // Taken over before the problem is checked, so that a failed choice still carries its warnings.
  chosen.warnings = std::move(usable.warnings);
  chosen.problem = std::move(usable.problem);
  if (!chosen.problem.empty()) {
    return chosen;
  }
  // Only a single remaining set is accepted: none, or say 2, ends in a message of its own rather
  // than a pick by order.
  if (usable.sets.size() != 1) {
    chosen.problem =
        usable.sets.empty()
            ? "--structures auto: no RT Structure Set of " + directory +
                  " is drawn on the series of Data.dat"
            : "--structures auto: " + std::to_string(usable.sets.size()) +
                  " RT Structure Sets are drawn on the series (dicom-index lists them): name "
                  "one with --structures FILE";
    return chosen;
  }
  chosen.set = *usable.sets.front();
  return chosen;
}
