#include "signer/cms_signer.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;
using test::TestPki;
using test::VerifyCms;

// The defaults are values the test rejects (detached, no signers, no digest), so a file that
// cannot be opened or parsed fails the checks without a separate error result.
struct SignedShape {
  int signer_count = 0;
  int digest_nid = 0;
  int signed_attributes = 0;
  bool detached = true;
};

// Parses the DER with d2i_CMS_bio and copies out plain values, because everything read from the
// structure dies with cms at the end of the function. Only the first signer is examined, and the
// caller checks that there is just one.
SignedShape InspectDer(const std::string& der_file) {
  SignedShape shape;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(der_file.c_str(), "rb"), BIO_free);
  if (!bio) return shape;
  std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(d2i_CMS_bio(bio.get(), nullptr),
                                                                        CMS_ContentInfo_free);
  if (!cms) return shape;
  shape.detached = CMS_is_detached(cms.get()) == 1;
  // The get0 calls here lend pointers owned by cms, so none of them is freed.
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  shape.signer_count = sk_CMS_SignerInfo_num(infos);
  if (shape.signer_count > 0) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, 0);
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digest, nullptr);
    // The digest comes back as an algorithm identifier, and its object id is turned into a NID so
    // that it can be compared with constants such as NID_sha1.
    if (digest) shape.digest_nid = OBJ_obj2nid(digest->algorithm);
    shape.signed_attributes = CMS_signed_get_attr_count(si);
  }
  return shape;
}

TEST(CmsSignerTest, SignatureVerifiesAndCarriesContentWithCrLfLineEnds) {
  const auto& pki = TestPki();
  struct Case {
    const char* name;
    std::string input;
    std::string expected_content;
    std::string key;
    std::string password;
  };
  const std::string tra =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n"
      "  <header>\r\n  </header>\r\n</loginTicketRequest>\r\n";
  const Case cases[] = {
      {"crlf input byte for byte", tra, tra, pki.user_key, ""},
      {"bare lf becomes crlf", "uno\ndos\n\ntres", "uno\r\ndos\r\n\r\ntres", pki.user_key, ""},
      {"nul byte inside a line is kept", std::string("a\0b\r\nc\r\n", 8), std::string("a\0b\r\nc\r\n", 8), pki.user_key,
       ""},
      {"encrypted key with its password", tra, tra, pki.user_key_encrypted, test::kPkiPassword},
      {"plain key ignores a password", tra, tra, pki.user_key, "cualquiera"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Spit("pedido_ticket.xml", c.input);
    ASSERT_EQ(SignFileCms("pedido_ticket.xml", pki.user_cert, c.key, "firmado.tmp", c.password), 1);
    // No -certfile: the signer's certificate must come from the signature itself.
    ASSERT_EQ(VerifyCms("firmado.tmp", pki.ca_cert, "content.out"), 0);
    EXPECT_EQ(Slurp("content.out"), c.expected_content);
    SignedShape shape = InspectDer("firmado.tmp");
    EXPECT_FALSE(shape.detached);
    EXPECT_EQ(shape.signer_count, 1);
    EXPECT_EQ(shape.digest_nid, NID_sha1);
    EXPECT_GT(shape.signed_attributes, 0);
  }
}

TEST(CmsSignerTest, EachFailingStepHasItsCodeAndLeavesTheOutputAlone) {
  const auto& pki = TestPki();
  TempDir dir;
  Spit("pedido_ticket.xml", "<loginTicketRequest/>\r\n");
  Spit("no_pem.crt", "esto no es un certificado\r\n");
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    std::string password;
    std::string input;
    std::string out;
    int code;
  };
  const Case cases[] = {
      {"missing certificate file", "falta.crt", pki.user_key, "", "pedido_ticket.xml", "firmado.tmp", 2},
      {"missing key file", pki.user_cert, "falta.key", "", "pedido_ticket.xml", "firmado.tmp", 3},
      {"key file without a key", pki.user_cert, pki.user_cert, "", "pedido_ticket.xml", "firmado.tmp", 4},
      {"encrypted key, wrong password", pki.user_cert, pki.user_key_encrypted, "otra", "pedido_ticket.xml",
       "firmado.tmp", 4},
      {"encrypted key, empty password", pki.user_cert, pki.user_key_encrypted, "", "pedido_ticket.xml", "firmado.tmp",
       4},
      {"certificate file without a certificate", "no_pem.crt", pki.user_key, "", "pedido_ticket.xml", "firmado.tmp", 5},
      {"key of another certificate", pki.user_cert, pki.other_key, "", "pedido_ticket.xml", "firmado.tmp", 5},
      {"missing file to sign", pki.user_cert, pki.user_key, "", "falta.xml", "firmado.tmp", 6},
      {"output folder missing", pki.user_cert, pki.user_key, "", "pedido_ticket.xml", "no_existe/firmado.tmp", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SignFileCms(c.input, c.cert, c.key, c.out, c.password), c.code);
    EXPECT_FALSE(FileExists(c.out));
  }
}

TEST(CmsSignerTest, ExistingOutputIsTruncated) {
  const auto& pki = TestPki();
  TempDir dir;
  Spit("pedido_ticket.xml", "x\r\n");
  // The old output is far longer than the signature of a three-byte file, so leftovers past the
  // new end would show.
  Spit("firmado.tmp", std::string(100000, 'z'));
  ASSERT_EQ(SignFileCms("pedido_ticket.xml", pki.user_cert, pki.user_key, "firmado.tmp", ""), 1);
  EXPECT_EQ(VerifyCms("firmado.tmp", pki.ca_cert, "content.out"), 0);
  // A DER reader can stop at the end of the outer structure and ignore what follows, so
  // verification alone would not prove that the old tail is gone. The size does.
  EXPECT_LT(Slurp("firmado.tmp").size(), 100000u);
}

}  // namespace
}  // namespace vorn
