/*
 * Exercises RunReport against real files in a temporary directory, with scripted dialogs whose
 * transcript shows whether the user was bothered. Deleting must act on a link rather than its
 * target, and a log line that cannot be written must be remembered in the report object.
 */
#include "report/run_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dialogs_script.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

TEST(RemoveOrReportTest, RemovesALinkItselfDanglingOrNot) {
  TempDir dir;
  ScriptDialogs dialogs("", "");
  RunReport report(dialogs, "title", "vorncuiterro.txt");
  Spit("target", "kept");
  ASSERT_EQ(::symlink("target", "live.csv"), 0);
  // A link to nothing fails any existence check that follows links, so it shows that removal looks
  // at the directory entry itself.
  ASSERT_EQ(::symlink("nowhere", "dangling.csv"), 0);
  EXPECT_TRUE(report.RemoveOrReport("live.csv"));
  EXPECT_TRUE(report.RemoveOrReport("dangling.csv"));
  EXPECT_FALSE(PathPresent("live.csv"));
  EXPECT_FALSE(PathPresent("dangling.csv"));
  EXPECT_EQ(Slurp("target"), "kept");
  EXPECT_EQ(dialogs.transcript(), "");
}

TEST(LogErrorTest, ALostLineMarksTheRun) {
  TempDir dir;
  ScriptDialogs dialogs("", "");
  RunReport report(dialogs, "title", "vorncuiterro.txt");
  EXPECT_TRUE(report.LogError("A"));
  EXPECT_FALSE(report.line_lost());
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "A\r\n");
  // The folder "missing" does not exist, so the log cannot be opened and the failure stays with
  // this second object.
  RunReport lost(dialogs, "title", "missing/vorncuiterro.txt");
  EXPECT_FALSE(lost.LogError("B"));
  EXPECT_TRUE(lost.line_lost());
}

}  // namespace
}  // namespace vorn
