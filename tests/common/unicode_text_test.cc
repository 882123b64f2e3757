#include "common/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(UnicodeTextTest, WellFormedUtf8) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"Facturaci\xC3\xB3n", true},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},  // euro sign, a character beyond U+FFFF
      {"Facturaci\xF3n", false},                // Windows-1252
      {"\xC3", false},                          // cut short
      {"\xC0\xAF", false},                      // overlong "/"
      {"\xED\xA0\x80", false},                  // a surrogate
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {"\xC3\x28", false},                      // no continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(UnicodeTextTest, Utf16BecomesUtf8) {
  EXPECT_EQ(Utf16ToUtf8(std::string("A\0\xF1\0\xAC\x20", 6), ByteOrder::kLittleEndian), "A\xC3\xB1\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(std::string("\0A\0\xF1\x20\xAC", 6), ByteOrder::kBigEndian), "A\xC3\xB1\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\xD8\x00\xDE", 4), ByteOrder::kLittleEndian), "\xF0\x9F\x98\x80");
  // An unpaired surrogate and an odd last byte are each one replacement character.
  EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\xD8"
                                    "A\0"
                                    "B",
                                    5),
                        ByteOrder::kLittleEndian),
            "\xEF\xBF\xBD"
            "A"
            "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn
