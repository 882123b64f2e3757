#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/work_folder.h"

namespace vorn {
namespace {

// Depth first: a folder's entries are gone before the folder itself. An entry that stays does not
// stop the walk; the caller sees the folder still there.
int RemoveEntry(const char* path, const struct stat* /*st*/, int kind, struct FTW* /*where*/) {
  if (kind == FTW_DP || kind == FTW_DNR) {
    ::rmdir(path);
  } else {
    ::unlink(path);
  }
  return 0;
}

}  // namespace

std::string WorkFolderParent() {
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = tmp && *tmp ? tmp : "/tmp";
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

std::string MakePrivateWorkFolder() {
  std::string name = WorkFolderParent() + "/" + kWorkFolderPrefix + "XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  // mkdtemp makes the folder itself, 0700, under a name that no folder had: nobody could have
  // put a link or a folder of their own there beforehand.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return std::string(pattern.data()) + "/";
}

bool RemoveFolderTree(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  // FTW_PHYS: a link is an entry to remove, never a way into another folder.
  ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return ::lstat(path.c_str(), &st) != 0;
}

}  // namespace vorn
