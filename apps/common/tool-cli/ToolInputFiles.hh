// The files a tool reads when it is given a phantom file, so that no output of
// the tool replaces one of them: the phantom itself, its binary twin and its
// sidecar, and the files of the conversion folder it lies in (Data.dat,
// CT2Density.dat, DicomMaterials.txt, the NAME.dcm of every slice that
// Data.dat lists with the NAME.tvox, NAME.tvoxb and NAME.json made from it,
// and the merged ALL.tvox, ALL.tvoxb and ALL.json).
//
// An output is compared with them as a file, not as a name: two names that
// exist are the same file when they have the same device and inode (so
// "./ALL.tvox", "data/../ALL.tvox", a symbolic or a hard link are caught);
// otherwise their paths are compared once made absolute, with the links of
// the folders that exist resolved.
#ifndef TOOLINPUTFILES_HH
#define TOOLINPUTFILES_HH

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct InputFile
{
  std::string path;  // as the tool names it: in the phantom's folder as given
  std::string what;  // "the phantom read", "a slice of its series", ...
};

// Files a run reads, each looked up once as it is added.
class InputFiles
{
 public:
  void Add(const std::string& path, const std::string& what);

  // The first input that `output` is, or nothing.
  std::optional<InputFile> NamedBy(const std::string& output) const;

 private:
  struct Identity
  {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path resolved;  // when it does not exist
  };
  static Identity IdentityOf(const std::string& path);

  std::vector<std::pair<InputFile, Identity>> files_;
};

// The inputs of a run given the phantom file `phantomPath`.
InputFiles PhantomInputFiles(const std::string& phantomPath);

// The usage error of an output that is an input: "OUTPUT would replace PATH,
// WHAT; nothing was written".
std::string ReplacedInputText(const std::string& output, const InputFile& input);

#endif
