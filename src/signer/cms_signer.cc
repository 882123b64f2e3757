#include "signer/cms_signer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace vorn {
namespace {

// Result codes, one per step that can fail.
enum SignResult : int {
  kSigned = 1,
  kCertFileUnreadable = 2,
  kKeyFileUnreadable = 3,
  kNoPrivateKey = 4,
  kKeyDoesNotMatch = 5,
  kInputUnreadable = 6,
  kCmsNotCreated = 7,
  kSignerNotAdded = 8,
  kFinalisationFailed = 9,
  kOutputNotCreated = 10,
  kOutputNotWritten = 11,
};

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// Leaves no OpenSSL error behind for unrelated callers (the HTTP client reads the same queue).
struct ErrorQueueCleaner {
  ~ErrorQueueCleaner() { ERR_clear_error(); }
};

// Hands the pass phrase over whole (a NUL byte does not cut it short) and never falls back to a
// prompt on the terminal.
int PassphraseCallback(char* buffer, int size, int /*rwflag*/, void* user_data) {
  const std::string& password = *static_cast<const std::string*>(user_data);
  if (size <= 0 || password.size() > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, password.data(), password.size());
  return static_cast<int>(password.size());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// stdio rather than a file stream: streams bring the whole locale machinery into the program.
std::optional<std::string> ReadFileBytes(const std::string& file) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(in.get())) return std::nullopt;
  return bytes;
}

}  // namespace

int HB_CMS_SIGNFILE(const std::string& file_to_sign, const std::string& cert_file, const std::string& key_file,
                    const std::string& out_file, const std::string& password) {
  ErrorQueueCleaner clean_errors_on_return;
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);

  BioPtr cert_bio(BIO_new_file(cert_file.c_str(), "r"));
  if (!cert_bio) return kCertFileUnreadable;
  // A file without a readable certificate is reported by the key check below, not here.
  X509Ptr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  BIO_reset(cert_bio.get());

  BioPtr key_bio(BIO_new_file(key_file.c_str(), "r"));
  if (!key_bio) return kKeyFileUnreadable;
  PkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, PassphraseCallback,
                                      const_cast<std::string*>(&password)));
  if (!key) return kNoPrivateKey;

  if (!cert || X509_check_private_key(cert.get(), key.get()) != 1) return kKeyDoesNotMatch;

  // The content goes through a memory BIO: the text-mode copy reads lines with BIO_gets, which
  // on a file BIO loses whatever follows a NUL byte on the same line.
  std::optional<std::string> content = ReadFileBytes(file_to_sign);
  if (!content || content->size() > static_cast<size_t>(INT_MAX)) return kInputUnreadable;
  BioPtr in(BIO_new_mem_buf(content->data(), static_cast<int>(content->size())));
  if (!in) return kInputUnreadable;

  // CMS_PARTIAL alone: content attached and in text form (CR LF line ends), signer certificate
  // and signed attributes included, output in one piece.
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, in.get(), CMS_PARTIAL));
  if (!cms) return kCmsNotCreated;
  if (!CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha1(), CMS_PARTIAL)) return kSignerNotAdded;
  if (CMS_final(cms.get(), in.get(), nullptr, CMS_PARTIAL) != 1) return kFinalisationFailed;

  BioPtr out(BIO_new_file(out_file.c_str(), "wb"));
  if (!out) return kOutputNotCreated;
  BIO_reset(in.get());
  if (i2d_CMS_bio_stream(out.get(), cms.get(), in.get(), CMS_PARTIAL) != 1) return kOutputNotWritten;
  // A full disk shows only when the buffered bytes reach the file.
  if (BIO_flush(out.get()) != 1) return kOutputNotWritten;
  return kSigned;
}

}  // namespace vorn
