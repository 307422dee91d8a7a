#include "ToolInputFiles.hh"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/DicomCalibrationFile.hh"
#include "driver/DicomDriverFile.hh"
#include "io/DicomFolder.hh"
#include "materials/DicomMaterialText.hh"

namespace fs = std::filesystem;

namespace
{
// The suffixes of what the converter writes for one slice name, and the
// name of its merged files.
const char* const kPhantomSuffixes[] = {".tvox", ".tvoxb", ".json"};
const char* const kMergedName = "ALL";

// The name without one of the phantom suffixes, or empty when it has none.
std::string PhantomStem(const std::string& name)
{
  for (const std::string suffix : {".tvoxb", ".tvox"}) {
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return name.substr(0, name.size() - suffix.size());
    }
  }
  return {};
}

void AddPhantomFiles(const std::string& folder, const std::string& stem, const std::string& what,
                     InputFiles& inputs)
{
  for (const char* suffix : kPhantomSuffixes) {
    inputs.Add(DicomPathIn(folder, stem + suffix), what);
  }
}

std::vector<G4String> SliceNamesOf(const std::string& driverPath)
{
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> driver(std::fopen(driverPath.c_str(), "r"),
                                                               &std::fclose);
  if (!driver) {
    return {};
  }
  return DicomDriverFile::ListedSliceNames(driver.get());
}

// The path made absolute, its existing folders' links resolved; the path
// itself when even that fails.
fs::path Resolved(const std::string& path)
{
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path(path).lexically_normal() : resolved;
}
}  // namespace

InputFiles::Identity InputFiles::IdentityOf(const std::string& path)
{
  Identity identity;
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
  }
  else {
    identity.resolved = Resolved(path);
  }
  return identity;
}

void InputFiles::Add(const std::string& path, const std::string& what)
{
  files_.emplace_back(InputFile{path, what}, IdentityOf(path));
}

std::optional<InputFile> InputFiles::NamedBy(const std::string& output) const
{
  const Identity out = IdentityOf(output);
  for (const auto& [file, identity] : files_) {
    // A name that exists and one that does not are never the same file.
    const bool same =
        out.exists ? identity.exists && identity.device == out.device && identity.inode == out.inode
                   : !identity.exists && identity.resolved == out.resolved;
    if (same) {
      return file;
    }
  }
  return std::nullopt;
}

InputFiles PhantomInputFiles(const std::string& phantomPath)
{
  const std::string folder = fs::path(phantomPath).parent_path().string();
  InputFiles inputs;
  inputs.Add(phantomPath, "the phantom read");
  const std::string stem = PhantomStem(phantomPath);
  if (!stem.empty()) {
    for (const char* suffix : kPhantomSuffixes) {
      inputs.Add(stem + suffix, "a file of the phantom read");
    }
  }
  const std::string driverPath = DicomPathIn(folder, DicomDriverFile::kFileName);
  inputs.Add(driverPath, "the driver file of its series");
  inputs.Add(DicomPathIn(folder, DicomCalibrationFile::kFileName), "the calibration of its series");
  inputs.Add(DicomPathIn(folder, DicomMaterialText::kFileName), "the materials of its series");
  AddPhantomFiles(folder, kMergedName, "a phantom file of its series", inputs);
  for (const G4String& slice : SliceNamesOf(driverPath)) {
    inputs.Add(DicomPathIn(folder, slice + ".dcm"), "a slice of its series");
    AddPhantomFiles(folder, slice, "a phantom file of its series", inputs);
  }
  return inputs;
}

std::string ReplacedInputText(const std::string& output, const InputFile& input)
{
  return output + " would replace " + input.path + ", " + input.what + "; nothing was written";
}
