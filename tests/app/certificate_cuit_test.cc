/*
 * Checks how a CUIT is taken from a certificate's serialNumber text and from PKCS#12 files. Apart
 * from the plain text rule, each test makes its keys, certificates and .pfx files on the spot with
 * the openssl tool, then reads them back under right and wrong passwords. File names are relative,
 * and the temporary directory is created before the first of them is used.
 */
#include "app/certificate_cuit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/openssl_handles.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// Arguments as a shell would split them: at blanks, except within single quotes. No shell runs
// them, so the same lines work where the shell is cmd.
void Openssl(const std::string& arguments) {
  std::vector<std::string> argv = {"openssl"};
  bool quoted = false, in_word = false;
  for (char c : arguments) {
    if (c == '\'') {
      quoted = !quoted;
      // A quote is dropped but still begins a word, so '' yields an empty argument, and quoted
      // text joins whatever touches it.
      if (!in_word) argv.emplace_back();
      in_word = true;
    } else if (c == ' ' && !quoted) {
      // The next word is added only at its first character, so several spaces in a row make no
      // empty arguments.
      in_word = false;
    } else {
      if (!in_word) argv.emplace_back();
      in_word = true;
      argv.back() += c;
    }
  }
  // ASSERT_EQ returns from this helper only: the calling test goes on after a failed command, and
  // its later expectations may fail as a consequence.
  ASSERT_EQ(test::RunTool(argv), 0) << arguments;
}

// The prefix and eleven unbroken digits are required: ten digits, hyphens or a missing "CUIT "
// give nullopt, while text after a blank is ignored.
TEST(CertificateCuitTest, SerialNumberRule) {
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20123456786"), "20123456786");
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20123456786 extra"), "20123456786");
  EXPECT_EQ(CuitFromSerialNumber("CUIT 2012345678"), std::nullopt);
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20-12345678-6"), std::nullopt);
  EXPECT_EQ(CuitFromSerialNumber("20123456786"), std::nullopt);
}

TEST(CertificateCuitTest, ReadsModernLegacyAndPasswordlessFiles) {
  test::TempDir dir;
  Openssl(
      "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout k.pem -out c.pem "
      "-subj '/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456786'");
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out modern.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -legacy -in c.pem -inkey k.pem -out legacy.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out open.pfx -passout pass:");
  Openssl(
      "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout k2.pem -out c2.pem "
      "-subj '/C=AR/CN=sin cuit'");
  Openssl("pkcs12 -export -in c2.pem -inkey k2.pem -out nocuit.pfx -passout pass:");

  EXPECT_EQ(CuitFromCertificate("modern.pfx", "s3cret"), "20123456786");
  EXPECT_EQ(CuitFromCertificate("legacy.pfx", "s3cret"), "20123456786");
  EXPECT_EQ(CuitFromCertificate("open.pfx", ""), "20123456786");
  EXPECT_EQ(CuitFromCertificate("modern.pfx", "wrong"), std::nullopt);
  // This file's subject has no serialNumber, so there is no CUIT to find.
  EXPECT_EQ(CuitFromCertificate("nocuit.pfx", ""), std::nullopt);
  // c.pem does carry the CUIT, but as a bare PEM certificate, not a PKCS#12 container.
  EXPECT_EQ(CuitFromCertificate("c.pem", ""), std::nullopt);
  EXPECT_EQ(CuitFromCertificate("missing.pfx", ""), std::nullopt);
}

// The certificate is the one that goes with the key, not its issuer, whose subject names a CUIT
// too; a file without a key names no represented CUIT.
TEST(CertificateCuitTest, TakesTheCertificateOfTheKey) {
  test::TempDir dir;
  Openssl(
      "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout ca.key -out ca.pem "
      "-subj '/C=AR/O=AFIP/CN=AC de prueba/serialNumber=CUIT 33693450239'");
  Openssl(
      "req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -out c.csr "
      "-subj '/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456786'");
  Openssl("x509 -req -in c.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 2 -out c.pem");
  // -certfile puts the issuer's certificate beside the key's own, so the file offers two CUITs and
  // only the key tells them apart.
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -certfile ca.pem -out chain.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -legacy -in c.pem -inkey k.pem -certfile ca.pem -out chain-legacy.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -nokeys -in c.pem -out nokey.pfx -passout pass:s3cret");

  for (const char* file : {"chain.pfx", "chain-legacy.pfx"}) {
    EXPECT_EQ(CuitFromCertificate(file, "s3cret"), "20123456786") << file;
    EXPECT_EQ(CuitFromCertificate(file, "wrong"), std::nullopt) << file;
  }
  EXPECT_EQ(CuitFromCertificate("nokey.pfx", "s3cret"), std::nullopt);
}

// The password arrives in the system's code page while OpenSSL 3 derives a new file's keys from
// the UTF-8 bytes; files made by tools that took the bytes as they were open with those.
TEST(CertificateCuitTest, OpensWhicheverFormOfThePasswordMadeTheFile) {
  // The euro sign's last byte is octal because such an escape ends after three digits; "\xAC2024"
  // would take the year's digits into the escape.
  const std::string utf8 = "A\xC3\xB1o\xE2\x82\2542024";  // Año€2024
  const std::string cp1252 = "A\xF1o\2002024";
  const std::string latin1 = "A\xF1o2024";  // Año2024
  const std::string latin1_as_utf8 = "A\xC3\xB1o2024";
  test::TempDir dir;
  Openssl(
      "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout k.pem -out c.pem "
      "-subj '/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456786'");
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out utf8.pfx -passout pass:" + utf8);
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out ansi.pfx -passout pass:" + cp1252);
  Openssl("pkcs12 -export -legacy -in c.pem -inkey k.pem -out legacy.pfx -passout pass:" + latin1);

  // utf8.pfx opens with cp1252 only once the password is converted, and ansi.pfx only with the
  // bytes as given. For legacy.pfx, OpenSSL widens the password to two-byte characters, reading
  // invalid UTF-8 one byte per character, so "\xF1" and "\xC3\xB1" give the same key. The pairs
  // that fail differ by the euro sign or by an encoding that is not tried.
  struct Case {
    const char* file;
    std::string password;
    bool opens;
  } cases[] = {
      {"utf8.pfx", cp1252, true},           {"utf8.pfx", utf8, true},      {"utf8.pfx", latin1, false},
      {"ansi.pfx", cp1252, true},           {"ansi.pfx", utf8, false},     {"legacy.pfx", latin1, true},
      {"legacy.pfx", latin1_as_utf8, true}, {"legacy.pfx", cp1252, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CuitFromCertificate(c.file, c.password).has_value(), c.opens) << c.file << " " << c.password;
  }
}

}  // namespace
}  // namespace vorn
