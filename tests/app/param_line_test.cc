/*
 * Checks the way from a raw command line to the eleven parameter positions. Arguments are split by
 * the Windows rule, joined into one blank-free line, cut at its commas and completed with
 * defaults; the tests then cover how single values are read as help, version, yes or folder. The
 * last test goes the other way, from the password position back to the argument bytes that
 * supplied it, and compares the result with the forward path.
 */
#include "app/param_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace vorn {
namespace {

using Args = std::vector<std::string>;

// Quotes toggle and are dropped, so "" alone is an empty argument but inside a word adds nothing.
// The program name stays as the first entry, and an unclosed quote runs to the end of the line.
TEST(WindowsCommandLineTest, SplitsLikeTheWindowsRule) {
  struct Case {
    const char* line;
    Args expected;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"prog  a\t\tb\r\nc", {"prog", "a", "b", "c"}},
      {"prog \"C:\\Mis Datos\" x", {"prog", "C:\\Mis Datos", "x"}},
      {"prog \"\" b", {"prog", "", "b"}},
      {"prog a\"\"b", {"prog", "ab"}},
      {"prog a\\\"b c\"", {"prog", "a\\b c"}},  // a backslash does not escape the quote
      {"prog \"unterminated", {"prog", "unterminated"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected) << c.line;
}

// Arguments are joined with nothing between them, so the commas must come from the arguments
// themselves: "1" and "certif.pfx" merge into a single position. This also rejoins a path that the
// shell split at a blank, though without the blank.
TEST(ParameterLineTest, JoinsTheFirstSevenArgumentsAndRemovesBlanks) {
  struct Case {
    Args arguments;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{"   ", " "}, ""},
      {{"1", ",,", "cert.pfx"}, "1,,cert.pfx"},
      {{"1", "certif.pfx"}, "1certif.pfx"},
      {{"1,,C:\\Mis", "Datos\\x.pfx"}, "1,,C:\\MisDatos\\x.pfx"},
      {{"//trace", "1", "//x", ",2"}, "1,2"},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "abcdefg"},
      {{" 1, 2 , 3 "}, "1,2,3"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildParameterLine(c.arguments), c.expected);
}

// Indexes start at 0, so p[6] is the seventh position. Missing positions read as empty, and pieces
// after the eleventh are dropped: of thirteen, the last entry is "11", not "11,12,13".
TEST(ParameterLineTest, SplitsAtEveryCommaIntoElevenEntries) {
  ParamList p = SplitParameterLine("1,,certif.pfx,S,N,N,20123456789");
  EXPECT_EQ(p[0], "1");
  EXPECT_EQ(p[1], "");
  EXPECT_EQ(p[6], "20123456789");
  EXPECT_EQ(p[10], "");

  ParamList many = SplitParameterLine("1,2,3,4,5,6,7,8,9,10,11,12,13");
  EXPECT_EQ(many[10], "11");

  ParamList trailing = SplitParameterLine(",x,");
  EXPECT_EQ(trailing[0], "");
  EXPECT_EQ(trailing[1], "x");
  EXPECT_EQ(trailing[2], "");
}

// A default replaces an empty value and leaves a given one alone. Indexes 0, 1 and 6 to 9 have no
// default and stay empty, so an absent first parameter can still be recognised afterwards.
TEST(ParameterLineTest, DefaultsFillPositionsThreeToElevenOnly) {
  ParamList p = SplitParameterLine("");
  ApplyDefaults(p);
  EXPECT_EQ(p[0], "");
  EXPECT_EQ(p[1], "");
  EXPECT_EQ(p[2], "certif.pfx");
  EXPECT_EQ(p[3], "S");
  EXPECT_EQ(p[4], "N");
  EXPECT_EQ(p[5], "N");
  for (int i : {6, 7, 8, 9}) EXPECT_EQ(p[i], "") << i;
  EXPECT_EQ(p[10], "N");

  ParamList given = SplitParameterLine("0,,mine.pfx,N");
  ApplyDefaults(given);
  EXPECT_EQ(given[2], "mine.pfx");
  EXPECT_EQ(given[3], "N");
}

// A value matches when it occurs anywhere inside the request's text, hence "ERSI" for version and
// "|" for help. The empty string is a piece of any text and has to be excluded explicitly.
TEST(ParameterLineTest, HelpAndVersionRequestsArePiecesOfTheirTexts) {
  for (const char* help : {"?", "A", "/h", "/H", "/?", "ayuda", "H", "|", "AYU"})
    EXPECT_TRUE(IsHelpRequest(help)) << help;
  for (const char* not_help : {"", "1", "0", "2", "V", "/HELP"}) EXPECT_FALSE(IsHelpRequest(not_help)) << not_help;
  for (const char* version : {"V", "N", "S", "/v", "/version", "ERSI", "/"})
    EXPECT_TRUE(IsVersionRequest(version)) << version;
  for (const char* not_version : {"", "1", "0", "X"}) EXPECT_FALSE(IsVersionRequest(not_version)) << not_version;
}

// The pieces of "Ss" are "S", "s" and "Ss"; "SS" and "sS" do not occur in it, and neither does the
// full word "SI".
TEST(ParameterLineTest, SilentIsAnyNonEmptyPieceOfSs) {
  for (const char* yes : {"S", "s", "Ss"}) EXPECT_TRUE(IsYes(yes)) << yes;
  for (const char* no : {"", "SI", "si", "N", "sS", "SS"}) EXPECT_FALSE(IsYes(no)) << no;
}

// A separator already there is not doubled, so normalising twice gives the same folder.
TEST(ParameterLineTest, FoldersOfTwoCharactersOrMoreGetASeparator) {
  EXPECT_EQ(NormaliseFolder(""), "");
  EXPECT_EQ(NormaliseFolder("x"), "x");
  const std::string separator(1, kPathSeparator);
  EXPECT_EQ(NormaliseFolder("out"), "out" + separator);
  EXPECT_EQ(NormaliseFolder("out" + separator), "out" + separator);
  EXPECT_EQ(NormaliseFolder("/tmp/a"), "/tmp/a" + separator);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Each stretch is argument index, byte offset and length. In the first case the tenth position
// starts after the ninth comma, at byte 33, so "secret" is {0, 34, 6}. An empty or missing
// password gives no stretches at all.
TEST(ParameterLineTest, PasswordIsTracedBackToTheArgumentBytesItCameFrom) {
  using Stretches = std::vector<ArgumentBytes>;
  const struct {
    Args args;
    Stretches password;
  } kCases[] = {
      {{"0,,c.pfx,S,N,N,20111111112,in,out,secret,S"}, {{0, 34, 6}}},
      {{"0,,c.pfx,S,N,N,20111111112,in,out,secret"}, {{0, 34, 6}}},
      {{"0,,c.pfx,S,N,N,20111111112,in,out,,S"}, {}},
      {{"0,,c.pfx,S,N,N,20111111112,in,out"}, {}},
      {{"0"}, {}},
      {{}, {}},
      // Split by the shell: one stretch per argument. In one argument the blanks inside go with
      // it, the blanks around it do not.
      {{"0,,c.pfx,S,N,N,2011,in,out,", "my", "pass", "word,S"}, {{1, 0, 2}, {2, 0, 4}, {3, 0, 4}}},
      {{"0,,c.pfx,S,N,N,2011,in,out, my  pass ,S"}, {{0, 28, 8}}},
      // Arguments that the line skips keep their index; after the seventh nothing counts.
      {{"//x", "0,,c.pfx,S,N,N,2011,in,", "out,pw"}, {{2, 4, 2}}},
      {{"0,,c.pfx,S,N,N", ",", "20111111112", ",in", ",out", ",pw", "", "pw2"}, {{5, 1, 2}}},
      // A comma inside an argument ends the password there.
      {{"0,,c.pfx,S,N,N,2011,in,out,p1,p2"}, {{0, 27, 2}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Stretches got = PasswordArgumentBytes(c.args);
    EXPECT_EQ(got, c.password);
    // The stretches cover exactly the password of the line, blanks removed.
    std::string covered;
    // Offsets count bytes of the original argument, before blanks are removed: " my  pass " gives
    // length 8 with its two inner blanks, while the line holds the six bytes "mypass". The blanks
    // must therefore be erased before the comparison.
    for (const ArgumentBytes& s : got) covered += c.args[s.argument].substr(s.offset, s.length);
    std::erase(covered, ' ');
    const std::string line = BuildParameterLine(c.args);
    EXPECT_EQ(covered, line.empty() ? "" : SplitParameterLine(line)[9]);
  }
}

}  // namespace
}  // namespace vorn
