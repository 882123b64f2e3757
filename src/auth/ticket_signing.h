// Signing of the login ticket request (the TRA file) into its signature file (CMS SignedData, DER,
// content attached), in-process or with the external openssl tool.
#ifndef VORN_AUTH_TICKET_SIGNING_H_
#define VORN_AUTH_TICKET_SIGNING_H_

#include <string>
#include <string_view>

namespace vorn {

struct Run;
struct ProcessResult;

// The files of one signing: the TRA, where its signature goes, and the signer's PEM files.
struct SigningFiles {
  std::string tra;
  std::string signed_tra;
  std::string cert;
  std::string key;
};

// Signs by the route the run's parameters select (external_signing); false after an exclamation box.
bool SignTra(const Run& run, const SigningFiles& files);

bool SignTraInProcess(const Run& run, const SigningFiles& files);
bool SignTraWithOpenssl(const Run& run, const SigningFiles& files);

// The box for a failing code of SignFileCms (never called with 1).
std::string SignFileFailureText(int code, const std::string& cert_file, const std::string& key_file);

// The box for a failing run of the external tool (exit code other than 0).
std::string OpensslFailureText(const ProcessResult& result);

// The external command as one line, for comando.bat: the password given as pass: + the mask.
std::string OpensslSignCommandLine(const SigningFiles& files, const std::string& password);

// Standard alphabet, "=" padding, one line.
std::string Base64(std::string_view bytes);

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_SIGNING_H_
