// Test-side helpers for talking to the simulator: an HTTPS client that sends a request's bytes
// exactly as given and keeps the answer's bytes, and builders for what vornpadron sends.
#ifndef VORN_TESTS_SIM_SIM_CLIENT_H_
#define VORN_TESTS_SIM_SIM_CLIENT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct HttpsReply {
  bool connected = false;  // TLS handshake done, server verified
  bool complete = false;   // the whole body that Content-Length announced arrived
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
  std::string Header(const std::string& name) const;
};

// Sends request as it stands to https://127.0.0.1:port, trusting only ca_file, and reads the
// answer (until the server closes the connection or the announced body is complete).
HttpsReply HttpsExchange(int port, const std::string& ca_file, const std::string& request, int timeout_seconds = 30);

// A POST with Host, the given headers in order, Content-Length and, unless the headers have
// one, Connection: close.
HttpsReply HttpsPost(int port, const std::string& ca_file, const std::string& path, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& headers);

// The loginCms call as vornpadron sends it.
HttpsReply PostLoginCms(int port, const std::string& ca_file, const std::string& cms_base64);
// The getPersona call as vornpadron sends it.
HttpsReply PostGetPersona(int port, const std::string& ca_file, const std::string& token, const std::string& sign,
                          const std::string& cuit_representada, const std::string& id_persona,
                          const std::string& operation = "getPersona");

inline constexpr const char* kHomoDestination = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
inline constexpr const char* kProdDestination = "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239";

// Argentina wall-clock time now + offset, "YYYY-MM-DDTHH:MM:SS".
std::string ArgentinaTime(std::int64_t offset_seconds);

// A login ticket request in vornpadron's layout.
std::string MakeTra(const std::string& destination, const std::string& generation, const std::string& expiration,
                    const std::string& service = "ws_sr_padron_a5");

// Signs content with `openssl cms -sign -nodetach -outform DER -md sha1` and returns the DER in
// base64; empty (with a test failure) when openssl fails.
std::string SignWithOpenssl(const std::string& content, const std::string& cert, const std::string& key);

struct IssuedTicket {
  std::string token;
  std::string sign;
  std::string answer;  // the loginCms answer body
};

// Asks the simulator for a ticket for the demo user (homologation, ws_sr_padron_a5).
IssuedTicket RequestDemoTicket(int port, const std::string& ca_file);

// Undoes the five XML entities of an escaped ticket.
std::string Unescape(std::string text);

// The text of the first element called name (attributes allowed); empty when there is none.
std::string ElementText(const std::string& xml, const std::string& name);

// xml less the blanks between a '>' and the next '<'.
std::string CollapseBetweenTags(const std::string& xml);

}  // namespace vorn::test

#endif  // VORN_TESTS_SIM_SIM_CLIENT_H_
