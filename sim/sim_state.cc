/*
 * Keeps the simulator's shared memory behind one mutex and turns it into JSON for inspection. Each
 * public method locks for itself and hands out copies, so no caller holds a reference into the
 * state. The mutex is not recursive: code that already holds it must read the fields directly
 * instead of calling config() or another locking method. ParseHead and JsonString touch no shared
 * state, which lets StatsJson use them under its lock.
 */
#include "sim/sim_state.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "sim/sim_time.h"

namespace vorn::sim {

// initial_faults_ is declared before faults_ and so copies the argument before it is moved from.
SimState::SimState(const SimConfig& config, std::array<FaultSpec, kEndpointCount> faults)
    : initial_config_(config), initial_faults_(faults), config_(config), faults_(std::move(faults)) {}

SimConfig SimState::config() const {
  std::lock_guard lock(mu_);
  return config_;
}

void SimState::set_config(const SimConfig& config) {
  std::lock_guard lock(mu_);
  config_ = config;
}

// An offset of -60 gives a time 60,000 ms behind the real clock. config() takes the lock, so this
// must not be called with it held.
std::int64_t SimState::NowMs() const { return SystemNowMs() + config().clock_offset_s * 1000; }

void SimState::SetFault(Endpoint endpoint, FaultSpec fault) {
  std::lock_guard lock(mu_);
  faults_[static_cast<int>(endpoint)] = std::move(fault);
}

// With after 2 and count 1, two calls return no fault, the third returns it and clears the slot. A
// count of 0 is not counted down, so that fault stays until it is replaced or Reset.
FaultSpec SimState::TakeFault(Endpoint endpoint) {
  std::lock_guard lock(mu_);
  FaultSpec& f = faults_[static_cast<int>(endpoint)];
  if (f.kind != FaultKind::kNone && f.after > 0) {
    --f.after;
    return FaultSpec{};
  }
  // Copied before the countdown, which may clear f.
  FaultSpec taken = f;
  if (f.kind != FaultKind::kNone && f.count > 0 && --f.count == 0) f = FaultSpec{};
  return taken;
}

void SimState::Record(Endpoint endpoint, std::string head, std::string body) {
  std::lock_guard lock(mu_);
  const int i = static_cast<int>(endpoint);
  ++counts_[i];
  last_[i] = RecordedRequest{std::move(head), std::move(body)};
}

void SimState::CountConnection() {
  std::lock_guard lock(mu_);
  ++connections_;
}

std::uint64_t SimState::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

std::uint64_t SimState::Count(Endpoint endpoint) const {
  std::lock_guard lock(mu_);
  return counts_[static_cast<int>(endpoint)];
}

std::optional<RecordedRequest> SimState::Last(Endpoint endpoint) const {
  std::lock_guard lock(mu_);
  return last_[static_cast<int>(endpoint)];
}

// With a window of 120, an earlier ticket with 120,001 ms left blocks a new one and one with
// exactly 120,000 ms does not. A refusal keeps the old expiration. Check and store share one lock,
// so two simultaneous logins cannot both pass.
bool SimState::ClaimTicket(const std::string& key, std::int64_t now_ms, std::int64_t expiration_ms) {
  std::lock_guard lock(mu_);
  auto it = tickets_.find(key);
  if (it != tickets_.end() && config_.already_window_s >= 0 && it->second - now_ms > config_.already_window_s * 1000) {
    return false;
  }
  tickets_[key] = expiration_ms;
  return true;
}

void SimState::Relate(const std::string& key) {
  std::lock_guard lock(mu_);
  relations_.insert(key);
}

bool SimState::Related(const std::string& key) const {
  std::lock_guard lock(mu_);
  return relations_.count(key) != 0;
}

// stopping_ is left alone: a simulator told to stop stays stopped.
void SimState::Reset() {
  std::lock_guard lock(mu_);
  config_ = initial_config_;
  faults_ = initial_faults_;
  counts_ = {};
  connections_ = 0;
  for (auto& l : last_) l.reset();
  tickets_.clear();
  relations_.clear();
}

// Waiting releases the mutex, so other threads go on using the state during a delay. After Stop()
// the condition already holds and the call returns at once.
void SimState::Sleep(double seconds) {
  std::unique_lock lock(mu_);
  stop_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void SimState::Stop() {
  {
    // Set under the mutex, so a sleeper between checking the flag and starting to wait cannot miss
    // the notification.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
}

ParsedHead ParseHead(const std::string& head) {
  ParsedHead parsed;
  size_t pos = 0;
  // Yields false at the empty line that ends the head, and also when no CR LF is left.
  auto next_line = [&](std::string& line) {
    const size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) return false;
    line = head.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  std::string line;
  if (!next_line(line)) return parsed;
  // Splitting at the first and the last space keeps blanks inside the target: "GET /a b HTTP/1.1"
  // gives "/a b". With fewer than two spaces all three parts stay empty.
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 != std::string::npos && sp2 > sp1) {
    parsed.method = line.substr(0, sp1);
    parsed.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    parsed.version = line.substr(sp2 + 1);
  }
  while (next_line(line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    parsed.headers.emplace_back(line.substr(0, colon), line.substr(v));
  }
  return parsed;
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      // Bytes, not characters: each one as the code point of the same value.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

// Indexed by the enum value, so the names must follow the order of FaultKind.
const char* KindName(FaultKind kind) {
  static constexpr const char* kNames[] = {"none",      "delay",    "drop", "html500", "empty",
                                           "truncated", "oversize", "body", "already"};
  return kNames[static_cast<int>(kind)];
}

}  // namespace

// One lock over the whole text makes counts, faults and last requests belong to the same moment.
std::string SimState::StatsJson() const {
  std::lock_guard lock(mu_);
  std::string out = "{";
  for (int i = 0; i < kEndpointCount; ++i) {
    out += JsonString(EndpointName(static_cast<Endpoint>(i))) + ":{\"requests\":" + std::to_string(counts_[i]) +
           ",\"fault\":" + JsonString(KindName(faults_[i].kind)) + ",\"last\":";
    if (!last_[i]) {
      out += "null";
    } else {
      const ParsedHead head = ParseHead(last_[i]->head);
      out += "{\"method\":" + JsonString(head.method) + ",\"target\":" + JsonString(head.target) +
             ",\"version\":" + JsonString(head.version) + ",\"headers\":[";
      for (size_t h = 0; h < head.headers.size(); ++h) {
        if (h) out += ",";
        out += "[" + JsonString(head.headers[h].first) + "," + JsonString(head.headers[h].second) + "]";
      }
      out += "],\"body\":" + JsonString(last_[i]->body) + "}";
    }
    // The comma is unconditional because "connections" follows the last endpoint.
    out += "},";
  }
  out += "\"connections\":" + std::to_string(connections_) + ",";
  out += "\"config\":{\"ticket_lifetime\":" + std::to_string(config_.ticket_lifetime_s) +
         ",\"already_window\":" + std::to_string(config_.already_window_s) +
         ",\"clock_offset\":" + std::to_string(config_.clock_offset_s) +
         ",\"authorized_services\":" + JsonString(config_.authorized_services) +
         ",\"synthetic\":" + (config_.synthetic ? "true" : "false") + "}}";
  return out;
}

}  // namespace vorn::sim
