/*
 * Judges the PKCS#12 certificate of a run and adds its findings to the report. CheckCertificate
 * works from the outside in: the file exists, it parses, a form of the password opens it, and then
 * come key, subject, CUIT, issuer, environment and dates. A failure in the first three steps ends
 * the check, because nothing later can be read; the remaining findings are reported side by side.
 * Its result, the subject's CUIT or an empty string, is the certificate_cuit that
 * CheckRepresentedCuit needs, so it has to run first.
 */
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>

#include "common/certificate_issuer.h"
#include "common/openssl_handles.h"
#include "common/settings.h"
#include "diag/checks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/password_forms.h"
#include "report/missing_file.h"
#include "report/run.h"

namespace vorn {
namespace {

constexpr std::int64_t kDayMs = 86400000;

// A null cert means that the file did not open. A null key beside a cert means that it opened but
// brought no private key.
struct Opened {
  X509Ptr cert;
  KeyPtr key;
};

Opened OpenWith(PKCS12* p12, const std::string& password) {
  Opened opened;
  // The first try uses the providers already loaded. Only if it yields no certificate are the
  // legacy ones loaded for a second try, since old encryption algorithms need them in OpenSSL 3.
  for (int attempt = 0; attempt < 2 && !opened.cert; ++attempt) {
    if (attempt == 1) LoadLegacyProviders();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    PKCS12_parse(p12, password.c_str(), &key, &cert, &chain);
    // The extra certificates are not used, but PKCS12_parse passes their ownership to the caller,
    // so the stack needs an owner that frees it.
    CertStackPtr owned_chain(chain);
    // On failure OpenSSL has already freed and cleared both.
    opened.key.reset(key);
    opened.cert.reset(cert);
  }
  return opened;
}

// The file opened as a run opens it: with each form of the password in turn.
Opened Open(PKCS12* p12, const std::string& password) {
  Opened opened;
  for (const std::string& form : PasswordForms(password)) {
    opened = OpenWith(p12, form);
    // The first form that yields a certificate wins. When none does, the caller gets an Opened
    // with a null cert.
    if (opened.cert) break;
  }
  return opened;
}

// Whether a form of the password is the one the file's integrity code was made with. An empty
// password may have been applied as no password at all.
bool PasswordMatches(PKCS12* p12, const std::string& password) {
  // Without an integrity code there is nothing to test the password against. Answering true makes
  // CheckCertificate report OpenSSL's reason instead of blaming the password.
  if (!PKCS12_mac_present(p12)) return true;
  // PKCS#12 derives different keys from an empty string and from no password, so both are tried.
  // The length -1 lets OpenSSL measure the string itself.
  if (password.empty()) return PKCS12_verify_mac(p12, "", -1) == 1 || PKCS12_verify_mac(p12, nullptr, 0) == 1;
  for (const std::string& form : PasswordForms(password)) {
    if (PKCS12_verify_mac(p12, form.c_str(), -1) == 1) return true;
  }
  return false;
}

std::int64_t EpochMillis(const ASN1_TIME* time) { return EpochSeconds(time) * 1000; }

void CheckValidity(DiagReport& report, const X509* cert, std::int64_t now) {
  constexpr const char* kCheck = "CERTIFICADO: VIGENCIA";
  const std::int64_t from = EpochMillis(X509_get0_notBefore(cert));
  const std::int64_t until = EpochMillis(X509_get0_notAfter(cert));
  const std::string span = "DESDE " + LocalTimeText(from) + " HASTA " + LocalTimeText(until);
  // Both limits belong to the validity: at exactly from or until the certificate still passes.
  if (now < from) {
    report.Fail(kCheck, "TODAVIA NO VALE: " + span);
  } else if (now > until) {
    // The division drops part days, so a certificate that expired 36 hours ago shows 1 and one
    // that expired an hour ago shows 0.
    report.Fail(kCheck, "VENCIDO HACE " + std::to_string((now - until) / kDayMs) + " DIAS: " + span);
  } else {
    report.Ok(kCheck, span + ", QUEDAN " + std::to_string((until - now) / kDayMs) + " DIAS");
  }
}

// Tests length and digits only; the CUIT's check digit is not verified.
bool ElevenDigits(const std::string& text) {
  return text.size() == 11 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string CheckCertificate(DiagReport& report, const Run& run, std::optional<Environment> stated_environment) {
  const std::string& file = run.params.pfx_file;
  if (!FileExists(file)) {
    const std::string full = PathLookedFor(file);
    report.Fail("CERTIFICADO: ARCHIVO",
                "FALTA ARCHIVO CERTIFICADO " + file + (full.empty() ? "" : " (RUTA BUSCADA: " + full + ")"));
    return {};
  }
  const std::string bytes = ReadFileBytes(file);
  ErrorQueueCleaner clean_errors_on_return;
  // The memory BIO reads straight from bytes without copying, so bytes must stay alive and
  // unchanged while bio is in use.
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  Pkcs12Ptr p12(bio && !bytes.empty() ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!p12) {
    report.Fail("CERTIFICADO: ARCHIVO", file + " NO SE PUEDE LEER COMO CERTIFICADO PKCS#12 (.pfx)");
    return {};
  }
  report.Ok("CERTIFICADO: ARCHIVO", file + " (" + std::to_string(bytes.size()) + " BYTES)");

  // The octal escape ends after three digits, so the A that follows stays a letter. A hexadecimal
  // escape would take that A as one more digit.
  constexpr const char* kPasswordCheck = "CERTIFICADO: CONTRASE\321A";
  const std::string& password = run.params.pfx_password;
  Opened opened = Open(p12.get(), password);
  if (!opened.cert) {
    // The file is already known not to open. Testing the integrity code separates a wrong password
    // from a file whose contents OpenSSL cannot process although the password fits.
    if (!PasswordMatches(p12.get(), password)) {
      // Where the password comes from, so that the user knows what to correct.
      if (password.empty()) {
        report.Fail(kPasswordCheck,
                    "EL CERTIFICADO TIENE CONTRASE\321A Y NO SE DIO NINGUNA "
                    "(POSICION 10 O VORNPADRON_PASSWORD)");
      } else {
        const char* source = run.params.password_from_environment ? "VORNPADRON_PASSWORD" : "POSICION 10";
        report.Fail(kPasswordCheck, "LA CONTRASE\321A DADA (" + std::string(source) + ") NO ABRE EL CERTIFICADO");
      }
    } else {
      const unsigned long error = ERR_peek_last_error();
      // OpenSSL may have no text for an error code and then returns null, hence the fallback
      // wording below.
      const char* reason = error ? ERR_reason_error_string(error) : nullptr;
      report.Fail(kPasswordCheck, std::string("NO SE PUDO ABRIR EL CERTIFICADO: ") + (reason ? reason : "SIN DETALLE"));
    }
    return {};
  }
  report.Ok(kPasswordCheck, password.empty() ? "SE ABRE SIN CONTRASE\321A" : "LA CONTRASE\321A ABRE EL CERTIFICADO");

  // A missing or foreign key is a failure but does not end the check: subject, issuer and dates
  // come from the certificate alone.
  if (!opened.key) {
    report.Fail("CERTIFICADO: CLAVE PRIVADA", "EL ARCHIVO NO TRAE LA CLAVE PRIVADA");
  } else if (X509_check_private_key(opened.cert.get(), opened.key.get()) != 1) {
    report.Fail("CERTIFICADO: CLAVE PRIVADA", "LA CLAVE DEL ARCHIVO NO CORRESPONDE AL CERTIFICADO");
  } else {
    report.Ok("CERTIFICADO: CLAVE PRIVADA", "CORRESPONDE AL CERTIFICADO");
  }
  report.Ok("CERTIFICADO: TITULAR", NameText(X509_get_subject_name(opened.cert.get())));
  std::string cuit = SubjectCuit(opened.cert.get()).value_or("");
  if (cuit.empty()) {
    report.Fail("CERTIFICADO: CUIT", "EL TITULAR NO TIENE serialNumber \"CUIT\" SEGUIDO DE 11 DIGITOS");
  } else {
    report.Ok("CERTIFICADO: CUIT", cuit);
  }
  report.Ok("CERTIFICADO: EMISOR", NameText(X509_get_issuer_name(opened.cert.get())));
  CheckCertificateEnvironment(report, X509_get_issuer_name(opened.cert.get()), stated_environment);
  CheckValidity(report, opened.cert.get(), run.clock().NowMillis());
  return cuit;
}

// Compares the environment derived from the issuer with the stated one. For a homologation
// certificate, stated homologation passes, stated production fails, and with nothing stated the
// finding is reported as passed with a hint on how to have it verified.
void CheckCertificateEnvironment(DiagReport& report, const X509_NAME* issuer,
                                 std::optional<Environment> stated_environment) {
  constexpr const char* kCheck = "CERTIFICADO: AMBIENTE";
  const IssuerEnvironment issued_for = EnvironmentOfIssuer(issuer);
  const std::string judged = std::string("EMITIDO PARA ") + IssuerEnvironmentText(issued_for);
  // An unrecognised issuer contradicts nothing, so it passes with a note, even when an environment
  // was stated.
  if (issued_for == IssuerEnvironment::kUnknown) {
    report.Ok(kCheck, "EMISOR QUE NO ES UNA AC DE AFIP CONOCIDA: NO SE SABE PARA QUE AMBIENTE ES");
    return;
  }
  const IssuerEnvironment other = issued_for == IssuerEnvironment::kHomologation ? IssuerEnvironment::kProduction
                                                                                 : IssuerEnvironment::kHomologation;
  const std::string refused_there =
      std::string("EN ") + IssuerEnvironmentText(other) + " AFIP LO RECHAZA (cms.cert.untrusted)";
  if (!stated_environment) {
    report.Ok(kCheck, judged + "; " + refused_there + " (POSICION 2: 0 HOMOLOGACION, 1 PRODUCCION, PARA VERIFICARLO)");
    return;
  }
  const IssuerEnvironment stated = *stated_environment == Environment::kProduction ? IssuerEnvironment::kProduction
                                                                                   : IssuerEnvironment::kHomologation;
  if (stated == issued_for) {
    report.Ok(kCheck, judged + ", EL AMBIENTE PEDIDO");
  } else {
    report.Fail(kCheck, judged + " Y SE USA EN " + IssuerEnvironmentText(stated) + ": " + refused_there +
                            ". USE EL CERTIFICADO DE " + IssuerEnvironmentText(stated) + " O CONSULTE EN " +
                            IssuerEnvironmentText(issued_for));
  }
}

// The setting takes precedence and the certificate's CUIT is used only when the setting is empty.
// An empty certificate_cuit, as left by a certificate that could not be opened, is a failure here
// only if the setting is empty as well.
void CheckRepresentedCuit(DiagReport& report, const Run& run, const std::string& certificate_cuit) {
  constexpr const char* kCheck = "CUIT REPRESENTADA";
  const std::string& setting = run.settings().cuit_representada;
  if (setting.empty()) {
    if (certificate_cuit.empty()) {
      report.Fail(kCheck,
                  "NO SE PUDO DETERMINAR LA CUIT REPRESENTADA: NO HAY cuit_representada Y EL CERTIFICADO "
                  "NO DA UNA CUIT");
    } else {
      report.Ok(kCheck, certificate_cuit + " (LA DEL CERTIFICADO)");
    }
    return;
  }
  if (!ElevenDigits(setting)) {
    // The form is tested before the comparison, so a malformed setting is reported as such and not
    // as a different CUIT.
    report.Fail(kCheck, "cuit_representada=" + setting + " NO SON 11 DIGITOS");
  } else if (!certificate_cuit.empty() && certificate_cuit != setting) {
    // Two different CUITs still pass, because one holder may represent another. Whether AFIP has
    // authorised it is not tested here, so the text only reminds the user.
    report.Ok(kCheck, setting + " (DE cuit_representada); EL CERTIFICADO ES DE " + certificate_cuit +
                          ": AFIP DEBE TENERLO AUTORIZADO A REPRESENTARLA");
  } else {
    report.Ok(kCheck, setting + " (DE cuit_representada)");
  }
}

}  // namespace vorn
