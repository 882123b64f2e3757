// The CUIT list file of a list run: how people write CUITs, what is skipped, what is refused.
#include "padron/cuit_list_file.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CuitListFileTest, ReadsCuitsAsPeopleWriteThem) {
  const struct {
    const char* what;
    const char* text;
    std::vector<std::string> cuits;
    std::vector<std::string> invalid;
  } kCases[] = {
      {"plain, LF and CR LF ends, no end on the last line",
       "20111111112\n30666666662\r\n20222222223",
       {"20111111112", "30666666662", "20222222223"},
       {}},
      {"dashes, dots and blanks dropped",
       "20-11111111-2\r\n 30.66666666.2 \r\n\t20 22222222 3\n",
       {"20111111112", "30666666662", "20222222223"},
       {}},
      {"empty and blank lines, comments with or without leading blanks",
       "\n\r\n   \n# clientes\n  #20111111112\n20222222223\n",
       {"20222222223"},
       {}},
      {"a repeat is asked once, first place kept, however it is written",
       "20222222223\n20111111112\n20-22222222-3\n20111111112\n",
       {"20222222223", "20111111112"},
       {}},
      {"invalid lines in file order, trimmed, repeats kept",
       "2011111111\n20111111112\n  20-1111111A-2  \r\nCUIT 20111111112\n201111111122\n2011111111\n",
       {"20111111112"},
       {"2011111111", "20-1111111A-2", "CUIT 20111111112", "201111111122", "2011111111"}},
      {"byte order mark of an editor before the first line", "\xEF\xBB\27720111111112\n", {"20111111112"}, {}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CuitList list = ParseCuitList(c.text);
    EXPECT_EQ(list.cuits, c.cuits);
    EXPECT_EQ(list.invalid_lines, c.invalid);
  }
  // A NUL or an 8-bit byte is no separator: the line is refused as it was written.
  const CuitList with_nul =
      ParseCuitList(std::string_view("2011111111\0"
                                     "2\n\24520111111112\n",
                                     25));
  EXPECT_TRUE(with_nul.cuits.empty());
  ASSERT_EQ(with_nul.invalid_lines.size(), 2u);
  EXPECT_EQ(with_nul.invalid_lines[0], std::string_view("2011111111\0"
                                                        "2",
                                                        12));
}

// text, each byte a UTF-16 character, after the byte order mark of that byte order.
std::string Utf16(const std::string& text, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// What a line costs does not grow with it: a line longer than any CUIT's is cut where its
// error-file line ends, and a file read in pieces of any size, a byte at a time included, gives
// the list that the whole text gives.
TEST(CuitListFileTest, LongLinesAreCutAndPiecesDoNotMatter) {
  const std::string digits(5000, '7');
  const std::string shown = std::string(kMaxShownLine, '7') + "...";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> cuits;
    std::vector<std::string> invalid;
  } kCases[] = {
      {"a long line between two CUITs",
       "20111111112\n" + digits + "\r\n30666666662\n",
       {"20111111112", "30666666662"},
       {shown}},
      {"a long last line without its end", "20111111112\n  " + digits, {"20111111112"}, {shown}},
      {"exactly as long as shown: whole",
       std::string(kMaxShownLine, '7') + "   \n",
       {},
       {std::string(kMaxShownLine, '7')}},
      {"blanks past the cut are no cut",
       std::string(kMaxShownLine, '7') + std::string(5000, ' ') + "\r\n",
       {},
       {std::string(kMaxShownLine, '7')}},
      {"a long comment is a comment", "#" + digits + "\n20111111112\n", {"20111111112"}, {}},
      {"a long blank line is empty", std::string(5000, ' ') + "\n20111111112\n", {"20111111112"}, {}},
      {"a CUIT among many separators", "20" + std::string(5000, '-') + "111111112\n", {"20111111112"}, {}},
      {"an incomplete byte order mark is part of the line", "\xEF\27320111111112\n", {}, {"\xEF\27320111111112"}},
      // Notepad's "Unicode": UTF-16 after its byte order mark, each character its Latin-1 byte.
      {"UTF-16 little-endian",
       Utf16("20111111112\r\n30-66666666-2\r\nA\xF1o\r\n", true),
       {"20111111112", "30666666662"},
       {"A\xF1o"}},
      {"UTF-16 big-endian, last line without its end",
       Utf16("20111111112\r\nA\xF1o", false),
       {"20111111112"},
       {"A\xF1o"}},
      {"UTF-16 beyond Latin-1, and an odd last byte", Utf16("x", true) + "\xAC\0402", {}, {"x??"}},
      {"a lone 0xFF is a byte of the line", "\37720111111112\n", {}, {"\37720111111112"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CuitList whole = ParseCuitList(c.text);
    EXPECT_EQ(whole.cuits, c.cuits);
    EXPECT_EQ(whole.invalid_lines, c.invalid);
    for (size_t size : {size_t{1}, size_t{2}, size_t{7}}) {
      CuitListReader reader;
      for (size_t at = 0; at < c.text.size(); at += size) reader.Take(std::string_view(c.text).substr(at, size));
      const CuitList pieces = reader.Finish();
      EXPECT_EQ(pieces.cuits, c.cuits) << size;
      EXPECT_EQ(pieces.invalid_lines, c.invalid) << size;
    }
  }
  // The byte order mark split across pieces.
  CuitListReader reader;
  for (const char* piece : {"\xEF", "\xBB", "\2772011", "1111112\n"}) reader.Take(piece);
  EXPECT_EQ(reader.Finish().cuits, std::vector<std::string>{"20111111112"});
}

// The entries the summary counts (distinct CUITs and invalid lines) are bounded; repeats, empty
// lines and comments are not entries.
TEST(CuitListFileTest, AListOfMoreEntriesThanTheBoundIsRefused) {
  std::string text = "# lista\n\n";
  for (size_t i = 0; i + 1 < kMaxListEntries; ++i) text += std::to_string(20000000000 + i) + "\n";
  text += "no es una CUIT\n20000000000\n# fin\n\n";
  CuitList full = ParseCuitList(text);
  EXPECT_FALSE(full.too_many);
  EXPECT_EQ(full.cuits.size() + full.invalid_lines.size(), kMaxListEntries);

  for (const char* extra : {"20999999999\n", "x\n", "20999999999"}) {
    SCOPED_TRACE(extra);
    CuitListReader reader;
    EXPECT_TRUE(reader.Take(text));
    const bool more = reader.Take(extra);
    const CuitList over = reader.Finish();
    EXPECT_TRUE(over.too_many);
    // The reader says so as soon as the line has ended, so that no more of the file is read.
    EXPECT_EQ(more, std::string_view(extra).back() != '\n');
  }
}

TEST(CuitListFileTest, PositionSevenAndTheFileItNames) {
  EXPECT_TRUE(IsCuitListArgument("@clientes.txt"));
  EXPECT_TRUE(IsCuitListArgument("@"));
  for (const char* single : {"", "20111111112", "20-11111111-2", "clientes@x"})
    EXPECT_FALSE(IsCuitListArgument(single));

  EXPECT_EQ(CuitListPath("in/", "clientes.txt"), "in/clientes.txt");
  EXPECT_EQ(CuitListPath("", "clientes.txt"), "clientes.txt");
  EXPECT_EQ(CuitListPath("in/", "/var/lista.txt"), "/var/lista.txt");
  EXPECT_EQ(CuitListPath("in\\", "C:\\lista.txt"), "C:\\lista.txt");
  EXPECT_EQ(CuitListPath("in\\", "\\\\srv\\lista.txt"), "\\\\srv\\lista.txt");
  // "@" alone: the input folder itself, which no list is.
  EXPECT_EQ(CuitListPath("in/", ""), "in/");
  EXPECT_EQ(CuitListPath("", ""), ".");
}

}  // namespace
}  // namespace vorn
