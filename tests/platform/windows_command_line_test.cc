#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

using Args = std::vector<std::string>;

// How the C runtime of a Windows program (openssl.exe among them) splits its command line into
// argv[1..]: blanks and tabs separate outside quotes; 2n backslashes before a quote give n and
// the quote toggles quoting; 2n+1 give n and a literal quote; other backslashes are literal.
Args SplitLikeTheCRuntime(const std::string& line) {
  Args args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
}

TEST(WindowsArgumentQuotingTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"pkcs12", "pkcs12"},
      {"C:\\certs\\certif.pfx", "C:\\certs\\certif.pfx"},  // backslashes alone stay as they are
      {"pass:", "pass:"},
      {"env:VORN_PFX_PASSWORD", "env:VORN_PFX_PASSWORD"},
      {"", "\"\""},
      {"C:\\Mis Datos\\certif.pfx", "\"C:\\Mis Datos\\certif.pfx\""},
      {"C:\\Mis Datos\\", "\"C:\\Mis Datos\\\\\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\\server\\share dir\\\\", "\"\\\\server\\share dir\\\\\\\\\""},
      {"se\xF1or a", "\"se\xF1or a\""},  // 8-bit bytes pass untouched
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.argument), c.expected) << c.argument;
}

TEST(WindowsArgumentQuotingTest, EveryArgumentComesBackWholeAndNoneCanAddArguments) {
  const Args arguments = {
      "openssl",
      "smime",
      "-signer",
      "C:\\Mis Datos\\20123456789_test.crt",
      "",
      "folder\\",
      "ends in space ",
      "\" -out C:\\Windows\\x \"",
      "\\\"",
      "\\\\\"\\\\",
      "a\\\\b c",
      "\"\"",
      "trailing\\\\",
      "tab\there",
      "line\nbreak",
  };
  const std::string line = ComposeWindowsCommandLine(arguments);
  EXPECT_EQ(SplitLikeTheCRuntime(line), arguments) << line;
}

TEST(WindowsArgumentQuotingTest, SingleBlanksBetweenArguments) {
  EXPECT_EQ(ComposeWindowsCommandLine({"openssl", "pkcs12", "-in", "a b.pfx", "-nodes"}),
            "openssl pkcs12 -in \"a b.pfx\" -nodes");
  EXPECT_EQ(ComposeWindowsCommandLine({}), "");
}

}  // namespace
}  // namespace vorn
