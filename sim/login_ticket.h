// The login ticket request (TRA) inside a loginCms call, and WSAA's checks of it.
#ifndef VORN_SIM_LOGIN_TICKET_H_
#define VORN_SIM_LOGIN_TICKET_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::sim {

enum class Environment { kHomologation, kProduction };

struct LoginTicketRequest {
  Environment environment = Environment::kHomologation;
  std::string service;
  std::string unique_id;
  std::int64_t generation_ms = 0;
  std::int64_t expiration_ms = 0;
};

struct TraLimits {
  std::int64_t max_age_ms = 24LL * 3600 * 1000;    // generation no older, expiration no further ahead
  std::int64_t clock_slack_ms = 10LL * 60 * 1000;  // tolerated difference between the clocks
};

struct TraCheck {
  std::string fault_code;  // empty when the request is acceptable; else e.g. "xml.bad"
  std::string fault_text;
  LoginTicketRequest request;  // environment is known as soon as the destination was read
};

TraCheck CheckLoginTicketRequest(std::string_view xml, std::int64_t now_ms, const TraLimits& limits = {});

// "CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239" or the production one.
std::string WsaaSource(Environment environment);
// The host name Axis puts in the detail of its faults.
std::string WsaaHostname(Environment environment);

}  // namespace vorn::sim

#endif  // VORN_SIM_LOGIN_TICKET_H_
