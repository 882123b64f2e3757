// Test certificates made with the openssl tool: a CA, a user certificate with an AFIP-style
// subject, a second unrelated user, and PKCS#12 files of the user in the forms users bring.
// Made once per build folder and reused by later runs (key generation is the slow part).
#ifndef VORN_TESTS_SUPPORT_PKI_H_
#define VORN_TESTS_SUPPORT_PKI_H_

#include <string>
#include <vector>

namespace vorn::test {

// Subject of the user certificate, as the openssl tool takes it.
inline constexpr char kUserSubject[] = "/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456786";
// Password of the encrypted key and of the protected PKCS#12 files; the blank must survive.
inline constexpr char kPkiPassword[] = "clave secreta#1";

struct Pki {
  std::string dir;
  std::string ca_cert;             // CA certificate (PEM)
  std::string user_cert;           // user certificate issued by the CA (PEM)
  std::string user_key;            // its key, unencrypted PKCS#8 (PEM)
  std::string user_key_encrypted;  // the same key encrypted under kPkiPassword (PEM)
  std::string other_cert;          // a second user, same CA
  std::string other_key;
  std::string pfx_with_password;  // user cert + key + CA cert, under kPkiPassword
  std::string pfx_without_password;
  std::string pfx_legacy;  // RC2-40 / 3DES, under kPkiPassword
};

// The shared set, made on first use. Tests must not change its files.
const Pki& TestPki();

// Runs a program with an argument vector; its outputs are discarded. The exit code, or -1.
int RunTool(const std::vector<std::string>& argv);

// Exit code of `openssl cms -verify -inform DER -CAfile ca_cert -in signed -out content_out`.
int VerifyCms(const std::string& signed_file, const std::string& ca_cert, const std::string& content_out);

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PKI_H_
