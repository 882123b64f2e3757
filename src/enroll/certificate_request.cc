/*
 * Validates the subject of a certificate request and makes the RSA key and signed request for it,
 * both returned as PEM text in memory. A caller converts the names with SubjectTextUtf8, reduces
 * the CUIT to digits with CheckedCuit, asks SubjectProblem, and only then calls MakeKeyAndRequest,
 * which doesn't repeat those checks. Nothing touches the disk: RunCsrMode stores the results.
 */
#include "enroll/certificate_request.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "common/codepage.h"
#include "common/cuit.h"
#include "common/openssl_handles.h"

namespace vorn {
namespace {

using RequestPtr = Handle<X509_REQ, X509_REQ_free>;
using KeyContextPtr = Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// X.520's upper bound for organizationName and commonName.
constexpr size_t kMaxNameCharacters = 64;

// Code points of well-formed UTF-8, or nullopt when text is not.
std::optional<size_t> Utf8Characters(std::string_view text) {
  // The lead byte gives the sequence length and i jumps whole sequences, so count grows by one per
  // character: "\xC3\xB1" (ñ) is two bytes and counts as 1.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The size test
    // comes before the loop below, which would otherwise read past the end.
    if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    i += length;
  }
  return count;
}

// Returns the first problem found, with what as the label at its start. The limit applies to
// characters, not bytes: 64 ñ take 128 bytes and pass.
std::optional<std::string> NameProblem(const char* what, std::string_view value) {
  const std::string label(what);
  if (value.empty()) return label + " VACIO";
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return label + " CON CARACTERES DE CONTROL";
  const std::optional<size_t> characters = Utf8Characters(value);
  if (!characters) return label + " NO ES TEXTO UTF-8";
  if (*characters > kMaxNameCharacters) return label + " DE MAS DE 64 CARACTERES";
  return std::nullopt;
}

// The length is passed explicitly because a string_view need not end in a zero byte. With -1 and 0
// the entry goes at the end as a component of its own, so the order of calls is the order of the
// subject.
bool AddEntry(X509_NAME* name, const char* field, int type, std::string_view value) {
  return X509_NAME_add_entry_by_txt(name, field, type, reinterpret_cast<const unsigned char*>(value.data()),
                                    static_cast<int>(value.size()), -1, 0) == 1;
}

// Copies the bytes, since data points into memory the BIO owns and frees.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

KeyPtr NewRsaKey() {
  KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 2048) != 1 || EVP_PKEY_generate(context.get(), &key) != 1)
    return nullptr;
  // KeyPtr takes ownership of the generated key; the context is freed on return.
  return KeyPtr(key);
}

}  // namespace

// Dashes are dropped wherever they stand between digits: "20-12345678-6" becomes "20123456786"
// before the check digit is tested. A dash at either end, two in a row, or any other character
// gives nullopt.
std::optional<std::string> CheckedCuit(std::string_view value) {
  std::string digits;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool inner_dash = c == '-' && i > 0 && i + 1 < value.size() && value[i - 1] != '-';
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!inner_dash) {
      return std::nullopt;
    }
  }
  if (!HasValidCheckDigit(digits)) return std::nullopt;
  return digits;
}

// Only the first problem is returned. A CUIT with dashes passes here, but MakeKeyAndRequest copies
// subject.cuit unchanged, so it must already be the digits CheckedCuit returned.
std::optional<std::string> SubjectProblem(const RequestSubject& subject) {
  if (auto problem = NameProblem("ORGANIZACION", subject.organisation)) return problem;
  if (auto problem = NameProblem("ALIAS", subject.alias)) return problem;
  if (!CheckedCuit(subject.cuit)) return "CUIT INVALIDA: " + subject.cuit;
  return std::nullopt;
}

// The Windows-1252 bytes of "Peña" show how the two are told apart: 0xF1 announces four bytes,
// only two are left, so the text isn't UTF-8 and is converted. Plain ASCII is the same in both.
std::string SubjectTextUtf8(std::string_view text) {
  return Utf8Characters(text) ? std::string(text) : Cp1252ToUtf8(text);
}

std::optional<KeyAndRequest> MakeKeyAndRequest(const RequestSubject& subject, const std::string& password) {
  ErrorQueueCleaner clean_errors_on_return;
  KeyPtr key = NewRsaKey();
  RequestPtr request(X509_REQ_new());
  if (!key || !request) return std::nullopt;
  // This name belongs to the request: the entries added below go straight into it, and it must not
  // be freed.
  X509_NAME* name = X509_REQ_get_subject_name(request.get());
  // The order of AFIP's own instructions: /C=AR/O=.../CN=.../serialNumber=CUIT ...
  if (!AddEntry(name, "C", MBSTRING_ASC, "AR") || !AddEntry(name, "O", MBSTRING_UTF8, subject.organisation) ||
      !AddEntry(name, "CN", MBSTRING_UTF8, subject.alias) ||
      !AddEntry(name, "serialNumber", MBSTRING_ASC, "CUIT " + subject.cuit))
    return std::nullopt;
  // Version 0 is how PKCS#10 encodes its version 1. Signing comes last because the signature
  // covers the subject and the public key; it returns the signature's length, hence the test for
  // <= 0.
  if (X509_REQ_set_version(request.get(), 0) != 1 || X509_REQ_set_pubkey(request.get(), key.get()) != 1 ||
      X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0)
    return std::nullopt;

  BioPtr key_out(BIO_new(BIO_s_mem()));
  BioPtr request_out(BIO_new(BIO_s_mem()));
  if (!key_out || !request_out) return std::nullopt;
  // Without a cipher the key is written as plain PKCS#8, which is what an empty password means
  // here.
  const bool key_written =
      password.empty()
          ? PEM_write_bio_PKCS8PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1
          : PEM_write_bio_PKCS8PrivateKey(key_out.get(), key.get(), EVP_aes_256_cbc(), password.data(),
                                          static_cast<int>(password.size()), nullptr, nullptr) == 1;
  if (!key_written || PEM_write_bio_X509_REQ(request_out.get(), request.get()) != 1) return std::nullopt;
  return KeyAndRequest{BioText(key_out.get()), BioText(request_out.get())};
}

}  // namespace vorn
