/*
 * Pins the byte-level text helpers: the strict UTF-8 check, the UTF-16 conversion in both byte
 * orders, and the recognition of a byte order mark at the start of a text. The conversion replaces
 * bad input and goes on, while the check rejects the whole text for one bad sequence.
 */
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
  // The explicit lengths are needed because the text holds zero bytes, at which a plain literal
  // would end.
  EXPECT_EQ(Utf16ToUtf8(std::string("A\0\xF1\0\xAC\x20", 6), ByteOrder::kLittleEndian), "A\xC3\xB1\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(std::string("\0A\0\xF1\x20\xAC", 6), ByteOrder::kBigEndian), "A\xC3\xB1\xE2\x82\xAC");
  // A surrogate pair joins into one character: D83D and DE00 give 10000 + 3D * 400 + 200 = 1F600
  // in hexadecimal, four bytes in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\xD8\x00\xDE", 4), ByteOrder::kLittleEndian), "\xF0\x9F\x98\x80");
  // An unpaired surrogate and an odd last byte are each one replacement character.
  EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\330A\0"
                                    "B",
                                    5),
                        ByteOrder::kLittleEndian),
            "\xEF\xBF\275A"
            "\xEF\xBF\xBD");
}

TEST(UnicodeTextTest, TextMarksAreKnownByTheirBytes) {
  const struct {
    std::string_view bytes;
    TextMark mark;
    std::size_t size;
  } kCases[] = {
      {"\xEF\xBB\xBFx", TextMark::kUtf8, 3},         {"\xFF\xFEx\0", TextMark::kUtf16LittleEndian, 2},
      {"\xFE\xFF\0x", TextMark::kUtf16BigEndian, 2}, {"\xEF\xBBx", TextMark::kNone, 0},
      {"x\xEF\xBB\xBF", TextMark::kNone, 0},         {"", TextMark::kNone, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TextMarkOf(c.bytes), c.mark) << c.bytes;
    EXPECT_EQ(TextMarkSize(TextMarkOf(c.bytes)), c.size) << c.bytes;
  }
  // True while the bytes so far are a proper start of some mark, so more input could still
  // complete it; the empty text starts them all. A byte that fits no mark, or one beyond a full
  // mark, settles it as false.
  for (std::string_view start : {"", "\xEF", "\xEF\xBB", "\xFF", "\xFE"}) EXPECT_TRUE(MayBeginTextMark(start));
  for (std::string_view start : {"x", "\xEF\xBBx", "\xFF\xFF", "\xEF\xBB\xBF\xBF"})
    EXPECT_FALSE(MayBeginTextMark(start));
  EXPECT_EQ(WithoutUtf8Mark("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // one mark only
  EXPECT_EQ(WithoutUtf8Mark("\xFF\xFEx"), "\xFF\xFEx");
}

}  // namespace
}  // namespace vorn
