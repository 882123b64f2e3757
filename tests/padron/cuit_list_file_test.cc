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
      {"plain, LF and CR LF ends, no end on the last line", "20111111112\n30666666662\r\n20222222223",
       {"20111111112", "30666666662", "20222222223"}, {}},
      {"dashes, dots and blanks dropped", "20-11111111-2\r\n 30.66666666.2 \r\n\t20 22222222 3\n",
       {"20111111112", "30666666662", "20222222223"}, {}},
      {"empty and blank lines, comments with or without leading blanks", "\n\r\n   \n# clientes\n  #20111111112\n20222222223\n",
       {"20222222223"}, {}},
      {"a repeat is asked once, first place kept, however it is written",
       "20222222223\n20111111112\n20-22222222-3\n20111111112\n", {"20222222223", "20111111112"}, {}},
      {"invalid lines in file order, trimmed, repeats kept",
       "2011111111\n20111111112\n  20-1111111A-2  \r\nCUIT 20111111112\n201111111122\n2011111111\n",
       {"20111111112"}, {"2011111111", "20-1111111A-2", "CUIT 20111111112", "201111111122", "2011111111"}},
      {"byte order mark of an editor before the first line", "\xEF\xBB\xBF" "20111111112\n", {"20111111112"}, {}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CuitList list = ParseCuitList(c.text);
    EXPECT_EQ(list.cuits, c.cuits);
    EXPECT_EQ(list.invalid_lines, c.invalid);
  }
  // A NUL or an 8-bit byte is no separator: the line is refused as it was written.
  const CuitList with_nul = ParseCuitList(std::string_view("2011111111\0" "2\n\xA5" "20111111112\n", 25));
  EXPECT_TRUE(with_nul.cuits.empty());
  ASSERT_EQ(with_nul.invalid_lines.size(), 2u);
  EXPECT_EQ(with_nul.invalid_lines[0], std::string_view("2011111111\0" "2", 12));
}

TEST(CuitListFileTest, PositionSevenAndTheFileItNames) {
  EXPECT_TRUE(IsCuitListArgument("@clientes.txt"));
  EXPECT_TRUE(IsCuitListArgument("@"));
  for (const char* single : {"", "20111111112", "20-11111111-2", "clientes@x"}) EXPECT_FALSE(IsCuitListArgument(single));

  EXPECT_EQ(CuitListPath("in/", "clientes.txt"), "in/clientes.txt");
  EXPECT_EQ(CuitListPath("", "clientes.txt"), "clientes.txt");
  EXPECT_EQ(CuitListPath("in/", "/var/lista.txt"), "/var/lista.txt");
  EXPECT_EQ(CuitListPath("in\\", "C:\\lista.txt"), "C:\\lista.txt");
  EXPECT_EQ(CuitListPath("in\\", "\\\\srv\\lista.txt"), "\\\\srv\\lista.txt");
}

}  // namespace
}  // namespace vorn
