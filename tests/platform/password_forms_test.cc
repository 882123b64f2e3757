#include "platform/password_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// "Año€2024" and "Año2024" in each of the byte forms a password arrives in.
constexpr char kUtf8[] = "A\xC3\xB1o\xE2\x82\2542024";
constexpr char kCp1252[] = "A\xF1o\2002024";
constexpr char kLatin1[] = "A\xF1o2024";
constexpr char kLatin1AsUtf8[] = "A\xC3\xB1o2024";

TEST(PasswordFormsTest, UnicodeFirstThenTheBytesAsGiven) {
  struct Case {
    const char* name;
    std::string given;
    std::vector<std::string> forms;
  } cases[] = {
      {"empty", "", {""}},
      {"ASCII reads the same everywhere", "clave secreta#1", {"clave secreta#1"}},
      {"UTF-8 already", kUtf8, {kUtf8}},
      {"Windows-1252, euro sign included", kCp1252, {kUtf8, kCp1252}},
      {"Latin-1", kLatin1, {kLatin1AsUtf8, kLatin1}},
      // The bytes Windows-1252 leaves undefined stand for the C1 control of the same value.
      {"undefined byte", "x\x81y", {"x\xC2\x81y", "x\x81y"}},
      {"broken UTF-8 read byte by byte", "\xC3(", {"\xC3\x83(", "\xC3("}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordForms(c.given), c.forms) << c.name;
  }
}

}  // namespace
}  // namespace vorn
