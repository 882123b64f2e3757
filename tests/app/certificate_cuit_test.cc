#include "app/certificate_cuit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace vorn {
namespace {

void Openssl(const std::string& arguments) {
  ASSERT_EQ(std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

TEST(CertificateCuitTest, SerialNumberRule) {
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20123456786"), "20123456786");
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20123456786 extra"), "20123456786");
  EXPECT_EQ(CuitFromSerialNumber("CUIT 2012345678"), std::nullopt);
  EXPECT_EQ(CuitFromSerialNumber("CUIT 20-12345678-6"), std::nullopt);
  EXPECT_EQ(CuitFromSerialNumber("20123456786"), std::nullopt);
}

TEST(CertificateCuitTest, ReadsModernLegacyAndPasswordlessFiles) {
  testing::TempDir dir;
  Openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout k.pem -out c.pem "
          "-subj '/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456786'");
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out modern.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -legacy -in c.pem -inkey k.pem -out legacy.pfx -passout pass:s3cret");
  Openssl("pkcs12 -export -in c.pem -inkey k.pem -out open.pfx -passout pass:");
  Openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout k2.pem -out c2.pem "
          "-subj '/C=AR/CN=sin cuit'");
  Openssl("pkcs12 -export -in c2.pem -inkey k2.pem -out nocuit.pfx -passout pass:");

  EXPECT_EQ(CuitFromCertificate("modern.pfx", "s3cret"), "20123456786");
  EXPECT_EQ(CuitFromCertificate("legacy.pfx", "s3cret"), "20123456786");
  EXPECT_EQ(CuitFromCertificate("open.pfx", ""), "20123456786");
  EXPECT_EQ(CuitFromCertificate("modern.pfx", "wrong"), std::nullopt);
  EXPECT_EQ(CuitFromCertificate("nocuit.pfx", ""), std::nullopt);
  EXPECT_EQ(CuitFromCertificate("c.pem", ""), std::nullopt);
  EXPECT_EQ(CuitFromCertificate("missing.pfx", ""), std::nullopt);
}

}  // namespace
}  // namespace vorn
