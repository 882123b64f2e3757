/*
 * Checks the small text helpers for trimming, fixed-width numbers, number parsing, replacement and
 * masking, mostly at their edges.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TextTest, TrimValueStripsLeadingBlanksButOnlyTrailingSpaces) {
  EXPECT_EQ(TrimValue(" \t\r\nabc  "), "abc");
  EXPECT_EQ(TrimValue("abc\r\n"), "abc\r\n");
  EXPECT_EQ(TrimValue("   "), "");
}

TEST(TextTest, RightAlignedOverflowsToAsterisks) {
  EXPECT_EQ(RightAligned(5, 3), "  5");
  EXPECT_EQ(RightAligned(217, 3), "217");
  EXPECT_EQ(RightAligned(1000, 3), "***");
  EXPECT_EQ(RightAligned(-1, 5), "   -1");
  // The sign takes a column too: -100 needs four, so three columns show asterisks, never a
  // shortened number.
  EXPECT_EQ(RightAligned(-100, 3), "***");
}

TEST(TextTest, LeadingNumber) {
  EXPECT_EQ(LeadingNumber("01"), 1);
  EXPECT_EQ(LeadingNumber("30abc"), 30);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  // Both values exceed a signed 64-bit integer, and past that range further digits no longer
  // change the result.
  EXPECT_EQ(LeadingNumber("99999999999999999999999"), LeadingNumber("9999999999999999999"));
}

TEST(TextTest, ReplaceAllDoesNotOverlap) {
  // Text just put in is not searched again, so one level of escaping is undone and the result
  // stays &lt;.
  EXPECT_EQ(ReplaceAll("&amp;lt;", "&amp;", "&"), "&lt;");
  EXPECT_EQ(ReplaceAll("><><", "><", ">\r\n<"), ">\r\n<>\r\n<");
}

TEST(TextTest, BlankControlBytesLeavesEveryOtherByte) {
  using namespace std::string_literals;
  // Each control byte gives one blank, so CR LF becomes two and the length is kept. The s suffix
  // saves what follows the NUL.
  const struct {
    std::string in, out;
  } kCases[] = {
      {"CALLE\r\n7", "CALLE  7"},
      {"A\0B"s, "A B"},
      {"\t\x01\x1F\x7F", "    "},
      {" !~\x80\xA5\xFF", " !~\x80\xA5\xFF"},  // blanks, printable ASCII and code page 437 letters stay
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(BlankControlBytes(c.in), c.out);
}

TEST(TextTest, PasswordMaskHidesLength) {
  // An empty password stays visibly empty; others get eight asterisks whatever their length.
  EXPECT_EQ(PasswordMask(""), "");
  EXPECT_EQ(PasswordMask("a"), "********");
  EXPECT_EQ(PasswordMask("a very long password indeed"), "********");
}

}  // namespace
}  // namespace vorn
