#include "platform/text_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(Cp1252WideTest, EveryByteBecomesItsOwnCharacterWhateverTheMachine) {
  struct Case {
    unsigned char byte;
    wchar_t expected;
  } cases[] = {
      {0x41, L'A'},      {0x0D, L'\r'},     {0x80, L'\u20AC'}, {0x81, L'\u0081'}, {0x8A, L'\u0160'},
      {0x93, L'\u201C'}, {0x9F, L'\u0178'}, {0xA0, L'\u00A0'}, {0xBF, L'\u00BF'}, {0xD1, L'\u00D1'},
      {0xF1, L'\u00F1'}, {0xF3, L'\u00F3'}, {0xFF, L'\u00FF'},
  };
  for (const Case& c : cases) {
    std::wstring wide = WideFromCp1252(std::string(1, static_cast<char>(c.byte)));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0], c.expected) << std::hex << int{c.byte};
  }
  EXPECT_EQ(WideFromCp1252("DEBUG... \277CONTINUA?\r\nCONTRASE\321A"), L"DEBUG... \u00BFCONTINUA?\r\nCONTRASE\u00D1A");
}

TEST(Cp1252WideTest, RoundTripsAllBytesAndMarksWhatItLacks) {
  std::string all;
  // Starts with the zero byte, so the conversions must go by the string's length and not stop at a
  // terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Cp1252FromWide(WideFromCp1252(all)), all);
  // U+0100 and the Cyrillic A are not in the code page; U+00E1 is, as 0xE1.
  EXPECT_EQ(Cp1252FromWide(L"\u0100\u0410\u00E1"), "??\xE1");
}

TEST(AnsiWideTest, FileNamesKeepTheirCharactersAndNeverBecomeLookAlikes) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the machine's ANSI code page is " << ::GetACP();
  EXPECT_EQ(WideFromAnsi("C:\\Mis Datos\\se\xF1or.pfx"), L"C:\\Mis Datos\\se\u00F1or.pfx");
  EXPECT_EQ(AnsiFromWide(L"C:\\Mis Datos\\se\u00F1or.pfx"), "C:\\Mis Datos\\se\xF1or.pfx");
  // Best fit would give "A" for U+0100, naming another file.
  EXPECT_EQ(AnsiFromWide(L"\u0100.pfx"), "?.pfx");
  EXPECT_EQ(WideFromAnsi(""), L"");
  EXPECT_EQ(AnsiFromWide(L""), "");
}

}  // namespace
}  // namespace vorn
