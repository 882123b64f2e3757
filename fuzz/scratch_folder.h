// A private working folder for a fuzzing process. The code under test creates and deletes files in
// the current folder, so each process moves into a fresh folder of its own (on a memory file
// system when there is one: a ticket write syncs to disk every time) and removes it at exit.
// Relative paths on the command line are made absolute first, so that new corpus entries and
// crash files still land where the caller meant; without -artifact_prefix crash files go to the
// folder the fuzzer was started from.
#ifndef VORN_FUZZ_SCRATCH_FOLDER_H_
#define VORN_FUZZ_SCRATCH_FOLDER_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorn::fuzz {

inline std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

inline void RemoveScratchFolder() {
  if (ScratchFolder().empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(ScratchFolder(), ignored);
}

// Call from LLVMFuzzerInitialize, before libFuzzer reads its arguments.
inline void EnterScratchFolder(int* argc, char*** argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  const std::string start = std::filesystem::current_path().string() + "/";
  auto absolute = [&start](std::string_view path) {
    return path.empty() || path.front() == '/' ? std::string(path) : start + std::string(path);
  };
  bool has_artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string_view arg = (*argv)[i];
    if (i == 0) {
      arguments.emplace_back(arg);
      continue;
    }
    if (arg.empty() || arg.front() != '-') {
      arguments.push_back(absolute(arg));
      continue;
    }
    std::string rewritten(arg);
    for (std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="}) {
      if (arg.starts_with(flag)) rewritten = std::string(flag) + absolute(arg.substr(flag.size()));
    }
    has_artifact_prefix = has_artifact_prefix || arg.starts_with("-artifact_prefix=");
    arguments.push_back(rewritten);
  }
  if (!has_artifact_prefix) arguments.push_back("-artifact_prefix=" + start);
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

  std::string pattern =
      (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/vorn-fuzz-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  ScratchFolder() = pattern;
  std::atexit(RemoveScratchFolder);
}

// Removes every entry of the current folder and of its subfolders except those named in keep
// (top-level names), so that one input cannot leave files behind for the next.
inline void ClearScratchFolder(const std::vector<std::string>& keep) {
  std::error_code ignored;
  if (ScratchFolder().empty() || std::filesystem::current_path(ignored) != ScratchFolder()) std::abort();
  for (const auto& entry : std::filesystem::directory_iterator(".", ignored)) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (kept && entry.is_directory(ignored)) {
      for (const auto& inner : std::filesystem::directory_iterator(entry.path(), ignored))
        std::filesystem::remove_all(inner.path(), ignored);
    } else if (!kept) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace vorn::fuzz

#endif  // VORN_FUZZ_SCRATCH_FOLDER_H_
