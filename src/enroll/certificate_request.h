// A new key and the certificate signing request that AFIP's portals take: RSA 2048 bits, subject
// C=AR, O=organisation, CN=alias, serialNumber="CUIT " + 11 digits, signed with SHA-256.
#ifndef VORN_ENROLL_CERTIFICATE_REQUEST_H_
#define VORN_ENROLL_CERTIFICATE_REQUEST_H_

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct RequestSubject {
  std::string organisation;  // UTF-8
  std::string alias;         // UTF-8: the name the user will see on AFIP's screens
  std::string cuit;          // 11 digits
};

// The CUIT's 11 digits when value is 11 digits (dashes between them allowed) whose last one is
// the check digit of the first ten; nullopt otherwise.
std::optional<std::string> CheckedCuit(std::string_view value);

// What makes the subject unusable, as a line of a box ("ALIAS VACIO", ...); nullopt when it is
// fine. Organisation and alias: 1 to 64 characters (the most a name entry of a certificate may
// hold), no control character.
std::optional<std::string> SubjectProblem(const RequestSubject& subject);

// Text of the settings file or the line (the system's code page) as UTF-8: kept when it already
// is UTF-8, else read as Windows-1252.
std::string SubjectTextUtf8(std::string_view text);

struct KeyAndRequest {
  std::string key_pem;      // PKCS#8, encrypted with AES-256 under password when one is given
  std::string request_pem;  // PKCS#10
};

// nullopt when OpenSSL cannot make them (no randomness, an entry it refuses).
// REQUIRES: !SubjectProblem(subject).
std::optional<KeyAndRequest> MakeKeyAndRequest(const RequestSubject& subject, const std::string& password);

}  // namespace vorn

#endif  // VORN_ENROLL_CERTIFICATE_REQUEST_H_
