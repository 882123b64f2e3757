#include "signer/cms_signer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/handle.h"
#include "platform/file_system.h"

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

using BioPtr = Handle<BIO, BIO_free>;
using X509Ptr = Handle<X509, X509_free>;
using PkeyPtr = Handle<EVP_PKEY, EVP_PKEY_free>;
using CmsPtr = Handle<CMS_ContentInfo, CMS_ContentInfo_free>;

// Leaves no OpenSSL error behind for unrelated callers (the HTTP client reads the same queue).
struct ErrorQueueCleaner {
  ~ErrorQueueCleaner() { ERR_clear_error(); }
};

// Hands the pass phrase over whole (a NUL byte does not cut it short) and never falls back to a
// prompt on the terminal.
int PassphraseCallback(char* buffer, int size, int /*rwflag*/, void* user_data) {
  const std::string& password = *static_cast<const std::string*>(user_data);
  if (size <= 0 || password.size() > static_cast<size_t>(size)) return 0;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): OpenSSL takes the length returned
  std::memcpy(buffer, password.data(), password.size());
  return static_cast<int>(password.size());
}

// The PEM and content files are read whole and handed to OpenSSL from memory: a FIFO or device
// in their place is refused at once instead of holding the run, and the text-mode copy of the
// content reads lines with BIO_gets, which on a file BIO loses whatever follows a NUL byte.
BioPtr MemoryBio(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() > static_cast<size_t>(INT_MAX)) return nullptr;
  return BioPtr(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
}

}  // namespace

int SignFileCms(const std::string& file_to_sign, const std::string& cert_file, const std::string& key_file,
                const std::string& out_file, const std::string& password) {
  ErrorQueueCleaner clean_errors_on_return;
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);

  const std::optional<std::string> cert_pem = ReadRegularFile(cert_file);
  BioPtr cert_bio = MemoryBio(cert_pem);
  if (!cert_bio) return kCertFileUnreadable;
  // A file without a readable certificate is reported by the key check below, not here.
  X509Ptr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));

  const std::optional<std::string> key_pem = ReadRegularFile(key_file);
  BioPtr key_bio = MemoryBio(key_pem);
  if (!key_bio) return kKeyFileUnreadable;
  PkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, PassphraseCallback, const_cast<std::string*>(&password)));
  if (!key) return kNoPrivateKey;

  if (!cert || X509_check_private_key(cert.get(), key.get()) != 1) return kKeyDoesNotMatch;

  const std::optional<std::string> content = ReadRegularFile(file_to_sign);
  BioPtr in = MemoryBio(content);
  if (!in) return kInputUnreadable;

  // CMS_PARTIAL alone: content attached and in text form (CR LF line ends), signer certificate
  // and signed attributes included, output in one piece.
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, in.get(), CMS_PARTIAL));
  if (!cms) return kCmsNotCreated;
  if (!CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha1(), CMS_PARTIAL)) return kSignerNotAdded;
  if (CMS_final(cms.get(), in.get(), nullptr, CMS_PARTIAL) != 1) return kFinalisationFailed;

  // Encoded in memory first, then put in place whole: the signed request never goes through a
  // link, is readable by the owner alone, and a full disk leaves no cut file behind.
  BioPtr der(BIO_new(BIO_s_mem()));
  if (!der) return kOutputNotCreated;
  BIO_reset(in.get());
  if (i2d_CMS_bio_stream(der.get(), cms.get(), in.get(), CMS_PARTIAL) != 1) return kOutputNotWritten;
  char* data = nullptr;
  const long size = BIO_get_mem_data(der.get(), &data);
  if (size < 0) return kOutputNotWritten;
  switch (ReplaceFile(out_file, std::string_view(data, static_cast<size_t>(size)), 0600)) {
    case ReplaceResult::kDone: break;
    case ReplaceResult::kNotCreated: return kOutputNotCreated;
    case ReplaceResult::kInUse:
    case ReplaceResult::kNotWritten: return kOutputNotWritten;
  }
  return kSigned;
}

}  // namespace vorn
