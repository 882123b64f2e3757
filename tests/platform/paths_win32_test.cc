#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

std::string CurrentFolder() {
  char buffer[MAX_PATH];
  const DWORD n = ::GetCurrentDirectoryA(MAX_PATH, buffer);
  return std::string(buffer, n);
}

// The path Windows itself opens: relative to the current folder, to its drive, or to the root of
// that drive, "." and ".." resolved.
TEST(PathsWin32Test, FullPathIsThePathWindowsOpens) {
  test::TempDir dir;
  const std::string here = CurrentFolder();
  const std::string drive = here.substr(0, 2);
  const struct {
    std::string name;
    std::string full;
  } kCases[] = {
      {"certif.pfx", here + "\\certif.pfx"}, {"sub\\..\\.\\certif.pfx", here + "\\certif.pfx"},
      {"sub/c.pfx", here + "\\sub\\c.pfx"},  {drive + "c.pfx", here + "\\c.pfx"},
      {"\\x\\c.pfx", drive + "\\x\\c.pfx"},  {"D:\\x\\c.pfx", "D:\\x\\c.pfx"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FullPath(c.name), c.full) << c.name;
}

}  // namespace
}  // namespace vorn
