// Signing of the login ticket request "pedido_ticket.xml" into "firmado.tmp" (CMS SignedData,
// DER, content attached), in-process or with the external openssl tool.
#ifndef VORN_AUTH_TICKET_SIGNING_H_
#define VORN_AUTH_TICKET_SIGNING_H_

#include <string>
#include <string_view>

namespace vorn {

struct Run;
struct ProcessResult;

inline constexpr const char* kTraFile = "pedido_ticket.xml";
inline constexpr const char* kSignedTraFile = "firmado.tmp";

// True when the environment variable SOLICITARTKT asks for the external tool ("openssl", any case).
bool ExternalSigningRequested();

// Signs by the route SOLICITARTKT selects; false after an exclamation box.
bool SignTra(const Run& run, const std::string& cert_file, const std::string& key_file);

bool SignTraInProcess(const Run& run, const std::string& cert_file, const std::string& key_file);
bool SignTraWithOpenssl(const Run& run, const std::string& cert_file, const std::string& key_file);

// The box for a failing code of SignFileCms (never called with 1).
std::string SignFileFailureText(int code, const std::string& cert_file, const std::string& key_file);

// The box for a failing run of the external tool (exit code other than 0).
std::string OpensslFailureText(const ProcessResult& result);

// The external command as one line, for comando.bat: the password given as pass: + the mask.
std::string OpensslSignCommandLine(const std::string& cert_file, const std::string& key_file,
                                   const std::string& password);

// Standard alphabet, "=" padding, one line.
std::string Base64(std::string_view bytes);

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_SIGNING_H_
