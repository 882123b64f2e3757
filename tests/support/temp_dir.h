// A fresh temporary folder, made the current folder for the life of the object.
#ifndef VORN_TESTS_SUPPORT_TEMP_DIR_H_
#define VORN_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace vorn::test {

class TempDir {
 public:
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_cwd_;
};

// Reads a whole file (every byte); empty when missing.
std::string Slurp(const std::string& path);
void Spit(const std::string& path, const std::string& bytes);

// A real AFIP answer from tests/fixtures/afip.
std::string AfipFixture(const std::string& name);

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TEMP_DIR_H_
