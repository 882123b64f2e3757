// Access tickets: the token WSAA hands out (base64 of an "sso" XML naming the signer, the
// service and the expiry, shaped like AFIP's own) and its sign (a MAC of the token under the
// simulator's secret), and the check the padron service makes of both.
#ifndef VORN_SIM_TICKETS_H_
#define VORN_SIM_TICKETS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::sim {

struct TicketGrant {
  std::string token;
  std::string sign;
};

struct TokenInfo {
  std::string source;  // WSAA that issued it
  std::string service;
  std::string subject;  // signer subject
  std::string cuit;     // the represented CUIT the ticket allows
  std::int64_t expiration_ms = 0;
};

enum class TokenCheck { kOk, kMissing, kMalformed, kBadSign, kExpired };

class TicketAuthority {
 public:
  // secret: any bytes; the same secret verifies the tickets of an earlier run.
  explicit TicketAuthority(std::string secret) : secret_(std::move(secret)) {}

  TicketGrant Issue(std::string_view source, std::string_view subject, std::string_view cuit, std::string_view service,
                    std::int64_t generation_ms, std::int64_t expiration_ms, std::uint32_t unique_id) const;

  TokenCheck Check(std::string_view token, std::string_view sign, std::int64_t now_ms, TokenInfo* info) const;

  std::string SignOf(std::string_view token) const;

 private:
  std::string secret_;
};

// A secret that survives restarts: derived from the bytes of the server's private key file.
std::string SecretFromKeyFile(const std::string& key_file);

}  // namespace vorn::sim

#endif  // VORN_SIM_TICKETS_H_
