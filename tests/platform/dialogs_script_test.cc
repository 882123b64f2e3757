/*
 * Checks the dialogs that answer from a prepared script instead of a person. Questions and input
 * boxes take the next answer from a comma-separated list, and every box shown here adds one
 * tab-separated line to a transcript and a log file.
 */
#include "platform/dialogs_script.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vorn {
namespace {

TEST(ScriptDialogsTest, EscapesEveryByteTheLogCannotHoldAsIs) {
  // The backslash itself is doubled, so a written \r in the log cannot be confused with a real
  // carriage return.
  EXPECT_EQ(EscapeForLog("a\\b\r\n\tc"), "a\\\\b\\r\\n\\tc");
  EXPECT_EQ(EscapeForLog(std::string("\x01\x1f\x7f\x80\xbf\xff", 6)), "\\x01\\x1f\\x7f\\x80\\xbf\\xff");
  EXPECT_EQ(EscapeForLog("plain ;:?"), "plain ;:?");
}

TEST(ScriptDialogsTest, AnswersAreConsumedInOrderThenNoAndCancel) {
  test::TempDir dir;
  // The comma at the end matters: it adds a fourth, empty answer, which the second Input takes as
  // Cancel.
  ScriptDialogs dialogs("yes,20123456789,no,", "ui.log");
  EXPECT_TRUE(dialogs.YesNo("q1", "t"));
  EXPECT_EQ(dialogs.Input("Ingrese", "CUIT", "0", 11), "20123456789");
  EXPECT_FALSE(dialogs.YesNo("q2", "t"));
  EXPECT_EQ(dialogs.Input("Ingrese", "CUIT", "0", 11), std::nullopt);  // empty answer: Cancel
  EXPECT_FALSE(dialogs.YesNo("q3", "t"));                              // ran out: No
  dialogs.Info("i", "");
  dialogs.Exclamation("e", "T");
  dialogs.Stop("s", "T");
  dialogs.Alert("a;b");
  const std::string expected =
      "yesno\tt\tq1\tyes\n"
      "input\tIngrese\tCUIT\t20123456789\n"
      "yesno\tt\tq2\tno\n"
      "input\tIngrese\tCUIT\t\n"
      "yesno\tt\tq3\tno\n"
      "info\t\ti\n"
      "exclamation\tT\te\n"
      "stop\tT\ts\n"
      "alert\t\ta;b\n";
  EXPECT_EQ(dialogs.transcript(), expected);
  // The file is read while dialogs is still alive, so the lines must reach the disk as boxes are
  // shown and not at destruction.
  EXPECT_EQ(test::Slurp("ui.log"), expected);
}

}  // namespace
}  // namespace vorn
