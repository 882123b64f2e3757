// The ANSI code page of a Windows machine decides what the parameter line's bytes say.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native_text.h"
#include "platform/password_forms.h"

namespace vorn {
namespace {

TEST(PasswordFormsWin32Test, TheLineIsReadInTheAnsiCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the machine's ANSI code page is " << ::GetACP();
  const std::string utf8 = "A\xC3\xB1o\xE2\x82\2542024";
  const std::string ansi = "A\xF1o\2002024";
  struct Case {
    const char* name;
    std::string given;
    std::vector<std::string> forms;
  } cases[] = {
      {"ASCII", "clave secreta#1", {"clave secreta#1"}},
      {"as typed on the machine", ansi, {utf8, ansi}},
      // A UTF-8 password reaches a program of this code page only by a file or a caller that
      // passed bytes on unchanged: read as ANSI it is other letters, and its bytes come second.
      {"UTF-8 bytes", utf8, {"A\xC3\x83\xC2\xB1o\xC3\xA2\xE2\x80\x9A\xC2\2542024", utf8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordForms(c.given), c.forms) << c.name;
  }
  EXPECT_EQ(Utf8FromNative(""), "");
}

}  // namespace
}  // namespace vorn
