#include "report/debug_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;

TEST(DebugFilesTest, ValoresGoesAtEveryReadingAndHoldsTheLatestOneInDebugMode) {
  test::TempDir dir;
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    const DebugFiles files(debug);
    Spit("valores.txt", "an older reading\r\n");
    files.ReplaceNamedNodes("A  ----->   1\r\n");
    EXPECT_EQ(std::filesystem::exists("valores.txt"), debug);
    if (debug) {
      EXPECT_EQ(Slurp("valores.txt"), "A  ----->   1\r\n");
      struct stat st {};
      ASSERT_EQ(::stat("valores.txt", &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);  // the ticket's token and sign pass through it
    }
    files.ReplaceNamedNodes("");  // a reading without nodes leaves no file
    EXPECT_FALSE(std::filesystem::exists("valores.txt"));
  }
}

TEST(DebugFilesTest, RawAnswersAreAppendedOnlyInDebugMode) {
  test::TempDir dir;
  DebugFiles(false).AppendRawAnswer("quiet");
  EXPECT_FALSE(std::filesystem::exists("rawresponse.txt"));
  DebugFiles(true).AppendRawAnswer("one");
  DebugFiles(true).AppendRawAnswer("two");
  EXPECT_EQ(Slurp("rawresponse.txt"), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace vorn
