/*
 * Reads a certificate from bytes and judges whether it can be joined with a given key at a given
 * moment. RunPfxMode parses first and passes the result to ReviewCertificate, which sorts its
 * findings into refusals, warnings and facts; a refusal stops the PKCS#12 file, while warnings go
 * into the box.
 */
#include "enroll/certificate_review.h"

#include <openssl/pem.h>

#include "platform/clock.h"

namespace vorn {
namespace {

constexpr std::int64_t kDayMs = 86400000;

}  // namespace

// The PEM attempt consumes its BIO, so the DER attempt starts on a fresh one over the same bytes.
// The empty passphrase keeps OpenSSL from prompting on the terminal for an encrypted PEM block.
X509Ptr ParseCertificate(const std::string& bytes) {
  ErrorQueueCleaner clean_errors_on_return;
  if (bytes.empty()) return nullptr;
  BioPtr pem(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  X509Ptr cert(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, const_cast<char*>("")) : nullptr);
  if (cert) return cert;
  BioPtr der(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  return X509Ptr(der ? d2i_X509_bio(der.get(), nullptr) : nullptr);
}

// Both pointers are only borrowed and must not be null. A key mismatch doesn't end the review, so
// an expired certificate of another key gets both refusals.
CertificateReview ReviewCertificate(const X509* cert, const EVP_PKEY* key, std::int64_t now_millis) {
  ErrorQueueCleaner clean_errors_on_return;
  CertificateReview review;
  // A key from another attempt is the commonest mistake: AFIP signs whatever request it is given.
  if (X509_check_private_key(cert, key) != 1)
    review.refusals.push_back(
        "EL CERTIFICADO NO ES DE ESTA CLAVE (SU CLAVE PUBLICA ES OTRA): "
        "\277ES EL CERTIFICADO DE LA SOLICITUD QUE SE HIZO CON ESTA CLAVE?");

  review.cuit = SubjectCuit(cert).value_or("");
  if (review.cuit.empty()) {
    review.warnings.push_back(
        "EL TITULAR NO TIENE serialNumber \"CUIT\" SEGUIDO DE 11 DIGITOS: "
        "LAS CONSULTAS NECESITARAN cuit_representada");
  } else {
    review.facts.push_back("CUIT: " + review.cuit);
  }

  review.environment = EnvironmentOfIssuer(X509_get_issuer_name(cert));
  review.facts.push_back(std::string("AMBIENTE: ") + IssuerEnvironmentText(review.environment) + " (EMISOR " +
                         NameText(X509_get_issuer_name(cert)) + ")");

  // Scaled to milliseconds to compare with now_millis.
  const std::int64_t from = EpochSeconds(X509_get0_notBefore(cert)) * 1000;
  const std::int64_t until = EpochSeconds(X509_get0_notAfter(cert)) * 1000;
  const std::string span = "DESDE " + LocalDateText(from) + " HASTA " + LocalDateText(until);
  if (now_millis > until) {
    review.refusals.push_back("CERTIFICADO VENCIDO: " + span);
    return review;
  }
  // Never negative, since expiry returned above. Division drops the part day: 29 days and 23 hours
  // give 29 and a warning, exactly 30 days give none.
  const std::int64_t days_left = (until - now_millis) / kDayMs;
  review.facts.push_back("VIGENCIA: " + span + ", QUEDAN " + std::to_string(days_left) + " DIAS");
  if (now_millis < from) review.warnings.push_back("EL CERTIFICADO TODAVIA NO VALE: " + span);
  if (days_left < kRenewalWarningDays)
    review.warnings.push_back("VENCE EN " + std::to_string(days_left) + " DIAS: PIDA YA EL PROXIMO A AFIP");
  return review;
}

}  // namespace vorn
