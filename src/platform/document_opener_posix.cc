#include "platform/document_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "common/handle.h"

extern char** environ;

namespace vorn {
namespace {

class XdgOpener final : public DocumentOpener {
 public:
  // The path goes to the opener as one argument (no shell). The child gets a session of its own
  // and no standard streams, and is not waited for: the run ends right after the download.
  void Open(const std::string& path) override {
    posix_spawn_file_actions_t actions_storage;
    if (posix_spawn_file_actions_init(&actions_storage) != 0) return;
    Handle<posix_spawn_file_actions_t, posix_spawn_file_actions_destroy> actions(&actions_storage);
    for (int fd = 0; fd <= 2; ++fd)
      posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    posix_spawnattr_t attr_storage;
    if (posix_spawnattr_init(&attr_storage) != 0) return;
    Handle<posix_spawnattr_t, posix_spawnattr_destroy> attr(&attr_storage);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSID);

    std::string program = "xdg-open";
    std::string argument = path;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), environ);
  }
};

}  // namespace

DocumentOpener& SystemDocumentOpener() {
  static XdgOpener opener;
  return opener;
}

}  // namespace vorn
