#include "auth/tool_password.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// The tool reads a file's line up to LF, in Windows text mode (CR LF read as LF, 0x1A as the
// end), into a buffer of 1024 bytes: what it could not read back whole goes by its environment.
TEST(ToolPasswordTest, AFileWhenALineHoldsThePasswordElseTheEnvironment) {
  test::TempDir dir;
  test::ScopedEnv tmpdir("TMPDIR", dir.path());
  struct Case {
    const char* name;
    std::string password;
    bool in_a_file;
  } cases[] = {
      {"Windows-1252 letters", "A\xF1o\2002024", true},
      {"blanks and quotes", " \"clave\" secreta ", true},
      {"1000 bytes", std::string(1000, 'x'), true},
      {"1001 bytes", std::string(1001, 'x'), false},
      {"line feed", "a\nb", false},
      {"carriage return", "ab\r", false},
      {"end-of-file byte", "a\032b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const ToolPassword given(c.password);
      if (c.in_a_file) {
        ASSERT_EQ(given.argument().rfind("file:", 0), 0u) << given.argument();
        EXPECT_EQ(test::Slurp(given.argument().substr(5)), c.password + "\n" + c.password + "\n");
        EXPECT_TRUE(given.environment().empty());
      } else {
        ASSERT_EQ(given.environment().size(), 1u);
        EXPECT_EQ(given.argument(), "env:" + given.environment()[0].first);
        EXPECT_EQ(given.environment()[0].second, c.password);
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  const ToolPassword none("");
  EXPECT_TRUE(none.environment().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vorn
