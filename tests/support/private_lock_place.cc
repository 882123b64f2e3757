// ctest runs each test in a process of its own, several side by side. The program refuses to run
// twice at once for one user and program file, so the programs that one test starts must never
// meet another test's: every test process gets an owner-only runtime folder of its own, where the
// programs it starts take their instance lock (a test that wants the lock elsewhere sets its own
// XDG_RUNTIME_DIR, HOME or TMPDIR for its runs).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateLockPlace {
 public:
  PrivateLockPlace() {
    std::string name = (std::filesystem::temp_directory_path() / "vorn-test-runtime-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return;
    folder_ = name;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~PrivateLockPlace() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  PrivateLockPlace(const PrivateLockPlace&) = delete;
  PrivateLockPlace& operator=(const PrivateLockPlace&) = delete;

 private:
  std::string folder_;
};

const PrivateLockPlace kPlace;

}  // namespace
