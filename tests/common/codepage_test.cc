#include "common/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/answer_charset.h"
#include "common/unicode_text.h"

namespace vorn {
namespace {

constexpr const char* kUtf8 = "text/xml;charset=UTF-8";

TEST(NarrowAnswerTest, CharactersBecomeTheirCodePageBytes) {
  struct Case {
    const char* utf8;
    const char* narrowed;
  };
  const Case cases[] = {
      {"á", "\xA0"},
      {"é", "\x82"},
      {"í", "\xA1"},
      {"ó", "\xA2"},
      {"ú", "\xA3"},
      {"ñ", "\xA4"},
      {"Ñ", "\xA5"},
      {"É", "\x90"},
      {"ü", "\x81"},
      {"Ü", "\x9A"},
      {"°", "\xF8"},
      {"º", "\xA7"},
      {"ª", "\xA6"},
      {"ß", "\xE1"},
      {"═", "\xCD"},
      // Not in code page 437 but below U+0100: the ISO 8859-1 byte.
      {"Á", "\xC1"},
      {"Í", "\xCD"},
      {"Ó", "\xD3"},
      {"Ú", "\xDA"},
      {"\xC2\x80", "\x80"},
      // Neither: one "?" per UTF-16 code unit.
      {"€", "?"},
      {"“", "?"},
      {"”", "?"},
      {"‘", "?"},
      {"’", "?"},
      {"😀", "??"},
      {"Peña & Cía. S.A.", "Pe\244a & C\241a. S.A."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NarrowAnswer(c.utf8, kUtf8), c.narrowed) << c.utf8;
  }
}

TEST(NarrowAnswerTest, MalformedUtf8GivesOneQuestionMarkPerMaximalSubpart) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\xC3", "a?"},      // truncated at the end
      {"\xE2\202A", "?A"},  // two bytes of a three-byte sequence
      {"\xF0\x9F\x98"
       "x",
       "?x"},                   // three bytes of a four-byte sequence
      {"\xED\xA0\x80", "???"},  // an encoded surrogate is not a prefix of anything
      {"\xC0\xAF", "??"},       // overlong
      {"\xFF\xFE", "??"},
      {"\x80\xBF", "??"},                      // lone continuation bytes
      {"\xEF\xBB\277abc\xC3\xA9", "abc\x82"},  // byte order mark dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NarrowAnswer(c.in, kUtf8), c.out);
  }
}

TEST(NarrowAnswerTest, CharsetComesFromContentTypeThenXmlDeclarationThenUtf8) {
  const std::string latin1 = "Jos\xE9 Pe\361a";
  const std::string utf8 = "José Peña";
  const std::string expected = "Jos\x82 Pe\244a";
  struct Case {
    std::string body;
    std::string content_type;
  };
  const Case cases[] = {
      {utf8, "text/xml;charset=UTF-8"},
      {utf8, "text/xml"},
      {utf8, ""},
      {utf8, "text/xml; charset=x-unknown"},
      {latin1, "text/xml; charset=ISO-8859-1"},
      {latin1, "TEXT/XML; CHARSET=\"iso-8859-1\""},
      {latin1, "application/soap+xml; action=\"urn:x\"; charset=latin1"},
      {latin1, "text/xml;charset=windows-1252"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1, "text/xml"},
      {"<?xml version='1.0' encoding = 'windows-1252' ?>" + latin1, ""},
      // The header wins over the declaration.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + utf8, "text/xml; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const std::string narrowed = NarrowAnswer(c.body, c.content_type);
    ASSERT_GE(narrowed.size(), expected.size()) << c.content_type;
    EXPECT_EQ(narrowed.substr(narrowed.size() - expected.size()), expected) << c.content_type << " " << c.body;
  }
}

TEST(NarrowAnswerTest, SingleByteCharsetsDifferInTheC1Range) {
  EXPECT_EQ(NarrowAnswer("\x80\x93", "text/xml; charset=iso-8859-1"), "\x80\x93");
  EXPECT_EQ(NarrowAnswer("\x80\x93", "text/xml; charset=windows-1252"), "??");
  EXPECT_EQ(NarrowAnswer("\xE9", "text/xml; charset=us-ascii"), "?");
}

TEST(CodePageTest, EveryCodePage437ByteSurvivesWideningAndNarrowing) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(NarrowAnswer(Cp437ToUtf8(all), kUtf8), all);
}

TEST(CodePageTest, WideningWritesUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xA4"), "ñ");
  EXPECT_EQ(Cp437ToUtf8("PE\245A \x82 <a>"), "PEÑA é <a>");
  EXPECT_EQ(Cp1252ToUtf8("\xF1 \x80 \x93x\x94 \x81"), "ñ € “x” \xC2\x81");
}

// What an answer's text looks like in a box: the Latin-1 characters come back as they were sent,
// but for the few whose narrowed byte is another character's in code page 437.
TEST(CodePageTest, NarrowedAnswerTextReadsInWindows1252AsItWasSent) {
  const std::string confused = "¤¦§¨\u00AD®¯øý";
  for (char32_t c = 0x20; c < 0x100; ++c) {
    if (c >= 0x7F && c < 0xA0) continue;
    std::string sent;
    AppendUtf8(sent, c);
    const std::string shown = Cp1252ToUtf8(NarrowedToCp1252(NarrowAnswer(sent, kUtf8)));
    if (confused.find(sent) != std::string::npos) {
      EXPECT_NE(shown, sent) << "U+" << std::hex << static_cast<int>(c);
    } else {
      EXPECT_EQ(shown, sent) << "U+" << std::hex << static_cast<int>(c);
    }
  }
}

TEST(CodePageTest, NarrowedBytesToWindows1252) {
  struct Case {
    const char* narrowed;
    const char* cp1252;
  };
  const Case cases[] = {
      {"MU\xA5OZ G\232EMES", "MU\xD1OZ G\334EMES"},
      {"MAR\315A \xC1NGELES", "MAR\315A \xC1NGELES"},  // Í and Á, which code page 437 lacks
      {"\xA7 \xF8 \xE1", "\xBA \xB0 \xDF"},            // º ° ß
      {"\x9F", "\x83"},                                // the florin sign moves
      // Signs only: Ä, É, à and ì have bytes of their own in code page 437, so these were no letter.
      {"\xC4\xC9\xE0\xEC\x9E", "?????"},
      {"ASCII 0-9 ,;", "ASCII 0-9 ,;"},
  };
  for (const Case& c : cases) EXPECT_EQ(NarrowedToCp1252(c.narrowed), c.cp1252) << c.narrowed;
}

TEST(CodePageTest, CharsetParameterOfContentType) {
  EXPECT_EQ(CharsetOfContentType("text/xml;charset=UTF-8"), "utf-8");
  EXPECT_EQ(CharsetOfContentType("text/xml ; Charset = \"ISO-8859-1\" "), "iso-8859-1");
  EXPECT_EQ(CharsetOfContentType("application/soap+xml; action=\"a;b\""), "");
  EXPECT_EQ(CharsetOfContentType("text/xml"), "");
}

}  // namespace
}  // namespace vorn
