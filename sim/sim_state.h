// Everything the simulator remembers while it runs: its settings, the faults to inject, the
// requests it received (counted and the last one kept per endpoint) and which signer holds a
// valid ticket for which service. Shared by the server threads; every member is locked.
#ifndef VORN_SIM_SIM_STATE_H_
#define VORN_SIM_SIM_STATE_H_

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/faults.h"

namespace vorn::sim {

struct SimConfig {
  std::int64_t ticket_lifetime_s = 12 * 3600;
  // WSAA refuses a new ticket (coe.alreadyAuthenticated) while the previous one of the same
  // signer and service has more than this left; negative: never refuses.
  std::int64_t already_window_s = 120;
  std::int64_t clock_offset_s = 0;  // added to the real clock
  // The service ids a signer is granted tickets for, separated by commas; empty: none.
  std::string authorized_services = "ws_sr_padron_a5,ws_sr_constancia_inscripcion";
  // Every CUIT with a valid check digit that has no file is a taxpayer made from its digits.
  bool synthetic = false;
};

// A request as it arrived: the head byte for byte (request line and header lines, CR LF
// included, up to and with the empty line) and the body.
struct RecordedRequest {
  std::string head;
  std::string body;
};

class SimState {
 public:
  SimState(const SimConfig& config, std::array<FaultSpec, kEndpointCount> faults);

  SimConfig config() const;
  void set_config(const SimConfig& config);
  std::int64_t NowMs() const;

  void SetFault(Endpoint endpoint, FaultSpec fault);
  // The fault for the next answer of endpoint (kind kNone when there is none); counts it down.
  FaultSpec TakeFault(Endpoint endpoint);

  void Record(Endpoint endpoint, std::string head, std::string body);
  // TLS connections accepted (handshake done), whatever they were used for.
  void CountConnection();
  std::uint64_t Connections() const;
  std::uint64_t Count(Endpoint endpoint) const;
  std::optional<RecordedRequest> Last(Endpoint endpoint) const;

  // WSAA's one-ticket-at-a-time rule for key (environment, signer, service): false while the
  // ticket issued earlier still has more than the window left; otherwise remembers the new one.
  bool ClaimTicket(const std::string& key, std::int64_t now_ms, std::int64_t expiration_ms);

  // The portals' relations: a computer granted a service in an environment (see portal.h).
  void Relate(const std::string& key);
  bool Related(const std::string& key) const;

  // Back to the state at start: settings and faults of the command line, no counts, no
  // requests, no tickets, no relations.
  void Reset();

  // {"wsaa":{"requests":N,"fault":"KIND","last":{...}},...,"config":{...}}
  std::string StatsJson() const;

  // Sleeps, but returns at once when the simulator stops.
  void Sleep(double seconds);
  void Stop();

 private:
  const SimConfig initial_config_;
  const std::array<FaultSpec, kEndpointCount> initial_faults_;

  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  SimConfig config_;
  std::array<FaultSpec, kEndpointCount> faults_;
  std::array<std::uint64_t, kEndpointCount> counts_{};
  std::uint64_t connections_ = 0;
  std::array<std::optional<RecordedRequest>, kEndpointCount> last_;
  std::map<std::string, std::int64_t> tickets_;  // key -> expiration
  std::set<std::string> relations_;
};

// Splits a recorded head into request line and headers (name, value) in their order.
struct ParsedHead {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
};
ParsedHead ParseHead(const std::string& head);

std::string JsonString(std::string_view bytes);

}  // namespace vorn::sim

#endif  // VORN_SIM_SIM_STATE_H_
