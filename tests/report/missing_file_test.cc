#include "report/missing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vorn {
namespace {

TEST(MissingFileTest, ARelativeNameIsFollowedByThePathLookedForInTheCurrentFolder) {
  test::TempDir dir;
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::string name;
    std::string text;
  } kCases[] = {
      {"certif.pfx", "FALTA X\r\ncertif.pfx\r\nRUTA BUSCADA: " + here + "/certif.pfx"},
      // Kept as typed: through a link, "sub/.." need not be the current folder.
      {"sub/../c.pfx", "FALTA X\r\nsub/../c.pfx\r\nRUTA BUSCADA: " + here + "/sub/../c.pfx"},
      {"./c.pfx", "FALTA X\r\n./c.pfx\r\nRUTA BUSCADA: " + here + "/./c.pfx"},
      // Already the full path: named once.
      {"/no/such/c.pfx", "FALTA X\r\n/no/such/c.pfx"},
  };
  for (const auto& c : kCases) EXPECT_EQ(MissingFileText("FALTA X", c.name), c.text) << c.name;
  EXPECT_EQ(PathLookedFor("/no/such/c.pfx"), "");
}

}  // namespace
}  // namespace vorn
