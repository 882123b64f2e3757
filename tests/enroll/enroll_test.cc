// The certificate modes' rules: the CUIT check digit, the request's subject and key, the names of
// the files, the next-steps text, the issuer judgement and the checks of AFIP's certificate.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "common/certificate_issuer.h"
#include "enroll/certificate_request.h"
#include "enroll/certificate_review.h"
#include "enroll/enroll_files.h"
#include "enroll/next_steps.h"
#include "support/test_certificates.h"

namespace vorn {
namespace {

using test::NameEntries;

std::string Entry(const X509_NAME* name, int index) {
  const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  unsigned char* utf8 = nullptr;
  const int size = ASN1_STRING_to_UTF8(&utf8, data);
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(size));
  OPENSSL_free(utf8);
  return std::string(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)))) + "=" + text;
}

TEST(CheckedCuitTest, AcceptsOnlyElevenDigitsWithTheirCheckDigit) {
  struct Case {
    const char* value;
    const char* digits;  // nullptr: refused
  };
  const Case cases[] = {
      {"20123456786", "20123456786"},
      {"20-12345678-6", "20123456786"},
      {"30712345671", "30712345671"},
      {"20111111112", "20111111112"},
      {"20123456787", nullptr},   // wrong check digit
      {"20123456760", nullptr},   // the first ten digits have no check digit at all
      {"2012345678", nullptr},    // ten digits
      {"201234567860", nullptr},  // twelve
      {"-20123456786", nullptr},
      {"20--123456786", nullptr},
      {"20.12345678.6", nullptr},
      {"2012345678a", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = CheckedCuit(c.value);
    if (c.digits) {
      EXPECT_EQ(got.value_or("(refused)"), c.digits) << c.value;
    } else {
      EXPECT_FALSE(got) << c.value;
    }
  }
}

TEST(RequestSubjectTest, NamesMustFitACertificateEntry) {
  const std::string longest(64, 'a');
  struct Case {
    RequestSubject subject;
    const char* problem;  // nullptr: fine
  };
  const Case cases[] = {
      {{"Empresa SA", "facturador", "20123456786"}, nullptr},
      {{longest, "\xC3\x91" + std::string(63, 'x'), "20123456786"}, nullptr},  // 64 characters, 65 bytes
      {{longest + "a", "x", "20123456786"}, "ORGANIZACION DE MAS DE 64 CARACTERES"},
      {{"", "x", "20123456786"}, "ORGANIZACION VACIO"},
      {{"x", "", "20123456786"}, "ALIAS VACIO"},
      {{"x", "a\tb", "20123456786"}, "ALIAS CON CARACTERES DE CONTROL"},
      {{"x", "a\321b", "20123456786"}, "ALIAS NO ES TEXTO UTF-8"},
      {{"x", "y", "20123456787"}, "CUIT INVALIDA: 20123456787"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = SubjectProblem(c.subject);
    if (c.problem) {
      EXPECT_EQ(got.value_or("(fine)"), c.problem) << c.subject.alias;
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
  // The settings file of a Spanish Windows is Windows-1252; UTF-8 stays as it is.
  EXPECT_EQ(SubjectTextUtf8("Compa\xF1\355a"), "Compa\xC3\xB1\xC3\255a");
  EXPECT_EQ(SubjectTextUtf8("Compa\xC3\xB1\xC3\255a"), "Compa\xC3\xB1\xC3\255a");
}

TEST(CertificateRequestTest, RequestCarriesTheFourPartsAndIsSignedByTheNewKey) {
  const RequestSubject subject{"Compa\xC3\xB1\xC3\255a SA", "facturador", "20123456786"};
  for (const std::string password : {"", "clave secreta"}) {
    const std::optional<KeyAndRequest> made = MakeKeyAndRequest(subject, password);
    ASSERT_TRUE(made);

    BioPtr request_bio(BIO_new_mem_buf(made->request_pem.data(), static_cast<int>(made->request_pem.size())));
    Handle<X509_REQ, X509_REQ_free> request(PEM_read_bio_X509_REQ(request_bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(request);
    const X509_NAME* name = X509_REQ_get_subject_name(request.get());
    ASSERT_EQ(X509_NAME_entry_count(name), 4);
    EXPECT_EQ(Entry(name, 0), "C=AR");
    EXPECT_EQ(Entry(name, 1), "O=Compa\xC3\xB1\xC3\255a SA");
    EXPECT_EQ(Entry(name, 2), "CN=facturador");
    EXPECT_EQ(Entry(name, 3), "serialNumber=CUIT 20123456786");
    EVP_PKEY* request_key = X509_REQ_get0_pubkey(request.get());
    EXPECT_EQ(X509_REQ_verify(request.get(), request_key), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(request_key), 2048);

    // The key opens with its password only, and is the request's.
    const bool encrypted = !password.empty();
    EXPECT_EQ(made->key_pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == 0, encrypted) << password;
    BioPtr key_bio(BIO_new_mem_buf(made->key_pem.data(), static_cast<int>(made->key_pem.size())));
    KeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str())));
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key.get(), request_key), 1);
    if (encrypted) {
      BioPtr again(BIO_new_mem_buf(made->key_pem.data(), static_cast<int>(made->key_pem.size())));
      EXPECT_FALSE(KeyPtr(PEM_read_bio_PrivateKey(again.get(), nullptr, nullptr, const_cast<char*>("otra"))));
    }
  }
}

TEST(EnrollFilesTest, KeyAndRequestTakeTheBaseNameOfThePkcs12File) {
  struct Case {
    const char* pfx;
    const char* base;
  };
  const Case cases[] = {
      {"certif.pfx", "certif"},
      {"C:\\certs\\empresa.p12", "empresa"},
      {"/home/u/a.b.pfx", "a.b"},
      {"sin_extension", "sin_extension"},
      {"", "certif"},
      {"carpeta/", "certif"},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseNameOf(c.pfx), c.base) << c.pfx;
  EXPECT_EQ(EnrollFile("in/", "C:\\certs\\empresa.pfx", ".key"), "in/empresa.key");
  EXPECT_EQ(InInputFolder("in/", "afip.crt"), "in/afip.crt");
  for (const char* absolute : {"/tmp/afip.crt", "\\\\server\\afip.crt", "C:\\afip.crt"})
    EXPECT_EQ(InInputFolder("in/", absolute), absolute);
}

TEST(NextStepsTest, WindowsTextWithTheUsersOwnLinesAndNoPassword) {
  NextStepsValues values;
  values.alias = "facturador";
  values.organisation = "Empresa";
  values.cuit = "20123456786";
  values.key_file = "in/certif.key";
  values.request_file = "in/certif.csr";
  values.certificate_name = "certif.crt";
  values.pfx_position = "in/certif.pfx";
  values.input_position = "in";
  values.output_position = "out";
  values.has_password = true;
  const std::string text = NextStepsText(values);
  EXPECT_EQ(PfxLine(values), "vornpadron /PFX,certif.crt,in/certif.pfx,N,,,,in,out,CONTRASE\321A");
  for (const std::string& expected :
       {PfxLine(values), std::string("vornpadron /DIAG,0,in/certif.pfx,N,N,N,,in,out,CONTRASE\321A"),
        std::string("vornpadron 0,,in/certif.pfx,N,N,N,20123456786,in,out,CONTRASE\321A"),
        std::string("WSASS - Autoservicio de Acceso a APIs de Homologaci\xF3n"),
        std::string("Administrador de Certificados Digitales"),
        std::string("Administrador de Relaciones de Clave Fiscal"), std::string("ws_sr_constancia_inscripcion"),
        std::string("C=AR, O=Empresa, CN=facturador, serialNumber=CUIT 20123456786")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare LF at " << at;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  values.has_password = false;
  EXPECT_EQ(PfxLine(values), "vornpadron /PFX,certif.crt,in/certif.pfx,N,,,,in,out");
}

TEST(IssuerEnvironmentTest, OnlyAfipsTwoClientCasCount) {
  struct Case {
    NameEntries issuer;
    IssuerEnvironment expected;
  };
  const Case cases[] = {
      {test::HomologationCaName(), IssuerEnvironment::kHomologation},
      {test::ProductionCaName(), IssuerEnvironment::kProduction},
      {{{"CN", "Computadores Test"}, {"O", "AFIP"}, {"C", "AR"}}, IssuerEnvironment::kHomologation},  // any order
      {{{"C", "AR"}, {"O", "AFIP"}, {"CN", "AFIP Computadores"}}, IssuerEnvironment::kUnknown},
      {{{"C", "AR"}, {"O", "Otra"}, {"CN", "Computadores"}}, IssuerEnvironment::kUnknown},
      {{{"O", "AFIP"}, {"CN", "Computadores"}}, IssuerEnvironment::kUnknown},
      {{{"C", "AR"}, {"O", "AFIP"}, {"CN", "computadores test"}}, IssuerEnvironment::kUnknown},
      {{{"C", "AR"}, {"O", "AFIP"}, {"CN", "Computadores"}, {"CN", "Computadores Test"}}, IssuerEnvironment::kUnknown},
      {{}, IssuerEnvironment::kUnknown},
  };
  for (const Case& c : cases) {
    X509_NAME* name = test::NewName(c.issuer);
    EXPECT_EQ(EnvironmentOfIssuer(name), c.expected) << NameText(name);
    X509_NAME_free(name);
  }
  EXPECT_STREQ(IssuerEnvironmentText(IssuerEnvironment::kUnknown), "DESCONOCIDO");
}

TEST(CertificateReviewTest, RefusesAnotherKeyAndExpiryWarnsNearTheEnd) {
  const test::TestCa ca = test::MakeTestCa(test::HomologationCaName());
  const KeyPtr key = test::NewTestKey();
  const KeyPtr other = test::NewTestKey();
  X509_NAME* subject = test::NewName({{"serialNumber", "CUIT 20123456786"}, {"CN", "facturador"}});
  X509_NAME* no_cuit = test::NewName({{"CN", "facturador"}});
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  struct Case {
    const char* what;
    const EVP_PKEY* certified;
    const X509_NAME* name;
    long from_days, until_days;
    size_t refusals, warnings;
    const char* first_text;  // of the refusals, else of the warnings; nullptr: none
  };
  const Case cases[] = {
      {"sound", key.get(), subject, -1, 730, 0, 0, nullptr},
      {"another key", other.get(), subject, -1, 730, 1, 0, "EL CERTIFICADO NO ES DE ESTA CLAVE"},
      {"expired", key.get(), subject, -800, -1, 1, 0, "CERTIFICADO VENCIDO: DESDE "},
      {"ten days left", key.get(), subject, -700, 10, 0, 1, "VENCE EN 10 DIAS"},
      {"not yet valid", key.get(), subject, 2, 730, 0, 1, "EL CERTIFICADO TODAVIA NO VALE"},
      {"no CUIT", key.get(), no_cuit, -1, 730, 0, 1, "EL TITULAR NO TIENE serialNumber"},
  };
  for (const Case& c : cases) {
    const X509Ptr cert = test::IssueCertificate(ca, c.certified, c.name, c.from_days, c.until_days);
    const CertificateReview review = ReviewCertificate(cert.get(), key.get(), now);
    EXPECT_EQ(review.refusals.size(), c.refusals) << c.what;
    EXPECT_EQ(review.warnings.size(), c.warnings) << c.what;
    const std::vector<std::string>& texts = c.refusals ? review.refusals : review.warnings;
    if (c.first_text && !texts.empty()) {
      EXPECT_EQ(texts[0].rfind(c.first_text, 0), 0u) << c.what << ": " << texts[0];
    }
    EXPECT_EQ(review.environment, IssuerEnvironment::kHomologation) << c.what;
  }
  const X509Ptr sound = test::IssueCertificate(ca, key.get(), subject, -1, 730);
  const CertificateReview review = ReviewCertificate(sound.get(), key.get(), now);
  EXPECT_EQ(review.cuit, "20123456786");
  ASSERT_GE(review.facts.size(), 3u);
  EXPECT_EQ(review.facts[0], "CUIT: 20123456786");
  EXPECT_EQ(review.facts[1], "AMBIENTE: HOMOLOGACION (EMISOR CN=Computadores Test,O=AFIP,C=AR)");
  X509_NAME_free(subject);
  X509_NAME_free(no_cuit);

  // PEM and DER alike; anything else is no certificate.
  EXPECT_TRUE(ParseCertificate(test::CertificatePem(sound.get())));
  EXPECT_TRUE(ParseCertificate(test::CertificateDer(sound.get())));
  EXPECT_FALSE(ParseCertificate("-----BEGIN CERTIFICATE-----\nxx\n-----END CERTIFICATE-----\n"));
  EXPECT_FALSE(ParseCertificate(""));
}

}  // namespace
}  // namespace vorn
