#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <string>
#include <vector>

#include "common/openssl_handles.h"
#include "common/text.h"
#include "enroll/certificate_modes.h"
#include "enroll/certificate_review.h"
#include "enroll/enroll_files.h"
#include "enroll/refusal.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/password_forms.h"
#include "report/run.h"

namespace vorn {
namespace {

std::string PfxExists(const std::string& pfx_file) {
  return "YA EXISTE EL ARCHIVO " + pfx_file + "\r\nNO SE REEMPLAZA: USE OTRO NOMBRE EN LA POSICION 3";
}

// The key as /CSR wrote it: encrypted under the password, or plain when there was none.
KeyPtr ReadKey(const std::string& pem, const std::string& password) {
  ErrorQueueCleaner clean_errors_on_return;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // An empty passphrase, never none: with none OpenSSL would ask on the terminal.
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str()))
                    : nullptr);
}

// The PKCS#12 file in DER, with OpenSSL 3's default protection (AES-256 under PBKDF2, SHA-256
// MAC), which the program's own reading and the openssl tool of the package both open.
std::string Pkcs12Bytes(EVP_PKEY* key, X509* cert, const std::string& password, const std::string& name) {
  ErrorQueueCleaner clean_errors_on_return;
  Pkcs12Ptr p12(
      PKCS12_create(password.c_str(), name.empty() ? nullptr : name.c_str(), key, cert, nullptr, 0, 0, 0, 0, 0));
  unsigned char* der = nullptr;
  const int size = p12 ? i2d_PKCS12(p12.get(), &der) : 0;
  std::string bytes(reinterpret_cast<char*>(der), size > 0 ? static_cast<size_t>(size) : 0);
  OPENSSL_free(der);
  return bytes;
}

std::string CommonName(const X509* cert) {
  const X509_NAME* subject = X509_get_subject_name(cert);
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at < 0) return {};
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                     static_cast<size_t>(ASN1_STRING_length(data)));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\r\n" + line;
  return text;
}

// Position 1 of a query in the environment the certificate is for; homologation when unknown.
const char* EnvironmentCode(IssuerEnvironment environment) {
  return environment == IssuerEnvironment::kProduction ? "1" : "0";
}

}  // namespace

int RunPfxMode(const Run& run, const EnrollRequest& request) {
  const RunParameters& params = run.params;
  if (request.position2.empty()) return Refuse(run, "FALTA EL NOMBRE DEL CERTIFICADO DE AFIP (POSICION 2)");
  const std::string cert_file = InInputFolder(params.input_folder, request.position2);
  const std::string key_file = EnrollFile(params.input_folder, params.pfx_file, ".key");
  const std::string& pfx_file = params.pfx_file;
  if (PathPresent(pfx_file)) return Refuse(run, PfxExists(pfx_file));

  if (!IsRegularFile(cert_file)) return Refuse(run, "FALTA ARCHIVO CERTIFICADO DE AFIP\r\n" + cert_file);
  const X509Ptr cert = ParseCertificate(ReadFileBytes(cert_file));
  if (!cert) return Refuse(run, "EL ARCHIVO NO ES UN CERTIFICADO (PEM O DER)\r\n" + cert_file);
  if (!IsRegularFile(key_file))
    return Refuse(run, "FALTA LA CLAVE " + key_file + "\r\nES LA QUE CREO /CSR CON EL MISMO ARCHIVO EN LA POSICION 3");
  const std::string key_pem = ReadFileBytes(key_file);
  // The key /CSR wrote is under the password's first form; an older one may be under the bytes.
  const std::vector<std::string> forms = PasswordForms(params.pfx_password);
  KeyPtr key;
  for (const std::string& form : forms) {
    if ((key = ReadKey(key_pem, form))) break;
  }
  if (!key) {
    const bool encrypted = key_pem.find("ENCRYPTED PRIVATE KEY") != std::string::npos;
    return Refuse(
        run, encrypted ? "LA CONTRASE\321A DADA NO ABRE LA CLAVE " + key_file : "NO SE PUDO LEER LA CLAVE " + key_file);
  }

  const CertificateReview review = ReviewCertificate(cert.get(), key.get(), run.clock().NowMillis());
  if (!review.refusals.empty())
    return Refuse(run, "NO SE CREO " + pfx_file + ":" + Joined(review.refusals) + "\r\nCERTIFICADO: " + cert_file +
                           "\r\nCLAVE: " + key_file);

  const std::string bytes = Pkcs12Bytes(key.get(), cert.get(), forms.front(), CommonName(cert.get()));
  if (bytes.empty()) return Refuse(run, "NO SE PUDO ARMAR EL ARCHIVO PKCS#12 " + pfx_file);
  // The file carries the key: owner-only, like the key it comes from.
  switch (PublishNewFile(pfx_file, bytes, 0600)) {
    case PublishResult::kDone: break;
    case PublishResult::kExists: return Refuse(run, PfxExists(pfx_file));
    case PublishResult::kNotWritten: return Refuse(run, "NO SE PUDO GRABAR " + pfx_file);
  }

  const char* code = EnvironmentCode(review.environment);
  std::string box = "ARCHIVO PKCS#12 CREADO: " + pfx_file + Joined(review.facts);
  if (!review.warnings.empty()) box += "\r\n\r\nATENCION:" + Joined(review.warnings);
  std::string tail = "," + request.pfx_position + ",N,N,N,";
  std::string folders = "," + request.input_position + "," + request.output_position;
  if (!params.pfx_password.empty()) folders += ",CONTRASE\321A";
  box += "\r\n\r\nDIAGNOSTICO: vornpadron /DIAG," + std::string(code) + tail + folders + "\r\nCONSULTA: vornpadron " +
         code + "," + tail + review.cuit + folders;
  // Warnings are shown whatever the silent setting, like the boxes of failures.
  if (!review.warnings.empty()) {
    run.report.Exclamation(box);
  } else if (request.show_box) {
    run.report.Info(box);
  }
  return kEnrollDone;
}

}  // namespace vorn
