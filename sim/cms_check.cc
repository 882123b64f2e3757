/*
 * Checks a signed CMS message in stages and reports how far it got. Verify decodes the DER, checks
 * the signature with the certificates inside the message, then judges the signer's chain against
 * the CA certificates held in the verifier's store. FromCaFile creates that store and AddCaFile
 * extends it, so CAs must be loaded before the messages that depend on them are verified. Each
 * stage fills in more of the result, so a message refused for its chain still carries its content,
 * subject and any CUIT found.
 */
#include "sim/cms_check.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cctype>

namespace vorn::sim {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
// For stacks whose certificates were handed over with a reference each: releases the certificates
// as well as the stack.
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
// For stacks that only borrow their certificates, as CMS_get0_signers returns them: frees the
// stack alone, since releasing the certificates too would free what the CMS structure still owns.
struct SignerStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

// Takes the newest error and then empties the thread's queue, so that a later failure does not
// report a stale reason. Anything else needed from the queue must be read before this call. Gives
// an empty string when no error is queued.
std::string OpenSslReason() {
  const unsigned long e = ERR_peek_last_error();
  char buf[256] = {0};
  if (e != 0) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

}  // namespace

// Walks the entries from last to first, so a name encoded as C, O, CN is written "CN=..., O=...,
// C=...". Types OpenSSL does not know get the key "OID". cuit may be null, and is left untouched
// when no serial number has the expected form.
std::string WsaaName(X509_NAME* name, std::string* cuit) {
  std::string out;
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    std::string key = nid == NID_undef ? "OID" : OBJ_nid2sn(nid);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    std::string value = len >= 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(len)) : "";
    OPENSSL_free(utf8);
    // The form is "CUIT " (5 characters) plus 11 digits, 16 in all: "CUIT 20123456786" yields
    // "20123456786".
    if (nid == NID_serialNumber && value.size() == 16 && value.compare(0, 5, "CUIT ") == 0) {
      bool digits = true;
      for (size_t k = 5; k < 16; ++k) digits = digits && std::isdigit(static_cast<unsigned char>(value[k]));
      if (digits && cuit) *cuit = value.substr(5);
    }
    if (!out.empty()) out += ", ";
    out += key + "=" + value;
  }
  return out;
}

struct CmsVerifier::Impl {
  std::unique_ptr<X509_STORE, StoreFree> store;
};

CmsVerifier::CmsVerifier(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CmsVerifier::~CmsVerifier() = default;

std::unique_ptr<CmsVerifier> CmsVerifier::FromCaFile(const std::string& ca_file, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->store.reset(X509_STORE_new());
  if (!impl->store || X509_STORE_load_file(impl->store.get(), ca_file.c_str()) != 1) {
    if (error) *error = "cannot read the trusted CA file " + ca_file + ": " + OpenSslReason();
    return nullptr;
  }
  return std::unique_ptr<CmsVerifier>(new CmsVerifier(std::move(impl)));
}

// Adds to the store already in use, so the CAs loaded earlier stay trusted.
bool CmsVerifier::AddCaFile(const std::string& ca_file, std::string* error) {
  if (X509_STORE_load_file(impl_->store.get(), ca_file.c_str()) == 1) return true;
  if (error) *error = "cannot read the trusted CA file " + ca_file + ": " + OpenSslReason();
  return false;
}

CmsCheck CmsVerifier::Verify(std::string_view der) const {
  CmsCheck check;
  std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
  // The type is tested before the content, and a detached signature is refused because the signed
  // content has to come out of the message itself.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) == 1) {
    check.detail = cms ? "not an attached SignedData" : OpenSslReason();
    return check;
  }
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  // The signature first; the signer's chain is judged separately so that an untrusted but
  // correctly signed request is told apart from a damaged one.
  if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, out.get(), CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
    // Read before OpenSslReason, which clears the queue this code comes from.
    const int reason = ERR_GET_REASON(ERR_peek_last_error());
    check.detail = OpenSslReason();
    // These reasons mean there was nothing complete to check: no signer, no content, or no
    // certificate for the signer. Every other failure counts as an invalid signature.
    const bool damaged =
        reason == CMS_R_SIGNER_CERTIFICATE_NOT_FOUND || reason == CMS_R_NO_CONTENT || reason == CMS_R_NO_SIGNERS;
    check.verdict = damaged ? CmsVerdict::kBad : CmsVerdict::kSignInvalid;
    return check;
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  check.content.assign(data, static_cast<size_t>(size));

  std::unique_ptr<STACK_OF(X509), SignerStackFree> signers(CMS_get0_signers(cms.get()));
  if (!signers || sk_X509_num(signers.get()) != 1) {
    check.detail = "expected exactly one signer";
    return check;
  }
  X509* signer = sk_X509_value(signers.get(), 0);
  check.subject = WsaaName(X509_get_subject_name(signer), &check.cuit);

  // The message's own certificates serve only as untrusted links for building the chain; trust
  // comes from the store. Declared before ctx so that it outlives the context, which refers to it
  // without owning it.
  std::unique_ptr<STACK_OF(X509), CertStackFree> chain(CMS_get1_certs(cms.get()));
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), impl_->store.get(), signer, chain.get()) != 1) {
    check.detail = OpenSslReason();
    return check;
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    const int err = X509_STORE_CTX_get_error(ctx.get());
    check.detail = X509_verify_cert_error_string(err);
    // The dates of any certificate in the chain can cause this, not just the signer's.
    check.verdict = err == X509_V_ERR_CERT_HAS_EXPIRED || err == X509_V_ERR_CERT_NOT_YET_VALID ? CmsVerdict::kExpired
                                                                                               : CmsVerdict::kUntrusted;
    ERR_clear_error();
    return check;
  }
  // The issuer by its certificate, not its name: a CA of another's name issues nobody's here.
  STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(ctx.get());
  // Position 0 is the signer and position 1 its issuer. A chain of one, as with a self-signed
  // signer that is itself in the store, sets no issuer. The chain belongs to ctx, so the issuer's
  // DER bytes are copied out.
  if (verified && sk_X509_num(verified) > 1) {
    unsigned char* der_issuer = nullptr;
    const int issuer_size = i2d_X509(sk_X509_value(verified, 1), &der_issuer);
    if (issuer_size > 0) check.issuer.assign(reinterpret_cast<char*>(der_issuer), static_cast<size_t>(issuer_size));
    OPENSSL_free(der_issuer);
  }
  check.verdict = CmsVerdict::kOk;
  return check;
}

}  // namespace vorn::sim
