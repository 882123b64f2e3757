/*
 * Registers the HTTP handlers under /_control, through which a test reads and changes the shared
 * SimState while the simulator runs. Guarded wraps the handlers, so a client from elsewhere gets a
 * 403 before any parameter is looked at. The fault and config handlers build a local FaultSpec or
 * SimConfig and hand it to the state only after the parameters have passed, so a 400 leaves the
 * state as it was. The reading handlers ask the state and send what it returns as text, JSON or
 * raw bytes.
 */
#include "sim/control.h"

#include <charconv>

namespace vorn::sim {

namespace {

bool Loopback(const httplib::Request& req) {
  return req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1" ||
         req.remote_addr.rfind("::ffff:127.", 0) == 0;
}

// Adds a newline to the text, so a client that reads a counter gets "3\n" and must allow for it.
void Reply(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain");
}

// The whole string must be a number: for "12x" from_chars stops at the x and the pointer test
// fails. By then out already holds 12, so callers must not use it after false. A minus sign is
// accepted, which leaves range checks to the callers.
bool ParseInt(const std::string& s, std::int64_t& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Runs handler for loopback clients only.
httplib::Server::Handler Guarded(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  // The closure owns the moved handler, so it lives as long as the server keeps the route.
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (!Loopback(req)) return Reply(res, 403, "control is for loopback clients only");
    handler(req, res);
  };
}

// When this returns nothing the 400 has already been written, and the caller only has to return. A
// missing parameter reads as an empty string, which matches no endpoint and ends the same way.
std::optional<Endpoint> EndpointParam(const httplib::Request& req, httplib::Response& res) {
  const auto endpoint = EndpointFromName(req.get_param_value("endpoint"));
  if (!endpoint) Reply(res, 400, "endpoint must be wsaa, padron or constancia");
  return endpoint;
}

}  // namespace

// The handlers hold a reference to state, not a copy, so it must outlive the server's use of them.
void RegisterControlRoutes(httplib::Server& server, SimState& state) {
  server.Post("/_control/fault", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                const auto endpoint = EndpointParam(req, res);
                if (!endpoint) return;
                const std::string kind = req.get_param_value("kind");
                std::string error;
                std::optional<FaultSpec> fault;
                // ParseFault would insist on a file name for kind body, so a body sent with the
                // request is put into the spec directly.
                if (kind == "body" && !req.has_param("file")) {
                  fault = FaultSpec{};
                  fault->kind = FaultKind::kBody;
                  fault->body = req.body;
                } else {
                  // Rebuilds the command line's form so that both ways in share ParseFault's
                  // checks: kind=delay and arg=2 become "delay:2". With file=F the text is
                  // "body:F", and the file is read by the simulator, not by the client.
                  std::string text = kind;
                  if (req.has_param("arg")) text += ":" + req.get_param_value("arg");
                  if (req.has_param("file")) text += ":" + req.get_param_value("file");
                  fault = ParseFault(text, &error);
                }
                if (!fault) return Reply(res, 400, error);
                // ParseFault does not know the endpoint, so this combination has to be refused
                // here.
                if (fault->kind == FaultKind::kAlready && *endpoint != Endpoint::kWsaa) {
                  return Reply(res, 400, "kind already is for wsaa only");
                }
                std::int64_t number = 0;
                // An explicit count replaces one given as @N inside the text. 0 is allowed and
                // keeps the fault until it is cleared.
                if (req.has_param("count")) {
                  if (!ParseInt(req.get_param_value("count"), number) || number < 0)
                    return Reply(res, 400, "bad count");
                  fault->count = static_cast<int>(number);
                }
                if (req.has_param("after")) {
                  if (!ParseInt(req.get_param_value("after"), number) || number < 0)
                    return Reply(res, 400, "bad after");
                  fault->after = static_cast<int>(number);
                }
                if (req.has_param("status")) {
                  if (!ParseInt(req.get_param_value("status"), number) || number < 100 || number > 599) {
                    return Reply(res, 400, "bad status");
                  }
                  fault->status = static_cast<int>(number);
                }
                if (req.has_param("content_type")) fault->content_type = req.get_param_value("content_type");
                // Last step on purpose: an earlier return must not leave a half-checked fault in
                // force.
                state.SetFault(*endpoint, std::move(*fault));
                Reply(res, 200, "ok");
              }));

  server.Post("/_control/config", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                // Starting from the current settings keeps those the request does not name. With
                // ticket_lifetime=60 and clock_offset=x, the 60 reaches only this copy, and the
                // 400 drops it.
                SimConfig config = state.config();
                // The pointers lead into the local config, so ParseInt writes a new value straight
                // into its field.
                struct Field {
                  const char* name;
                  std::int64_t* value;
                } fields[] = {{"ticket_lifetime", &config.ticket_lifetime_s},
                              {"already_window", &config.already_window_s},
                              {"clock_offset", &config.clock_offset_s}};
                for (const Field& f : fields) {
                  if (!req.has_param(f.name)) continue;
                  if (!ParseInt(req.get_param_value(f.name), *f.value))
                    return Reply(res, 400, std::string("bad ") + f.name);
                }
                // Tests for presence, not for content, because an empty list is a valid setting
                // that authorizes no service.
                if (req.has_param("authorized_services"))
                  config.authorized_services = req.get_param_value("authorized_services");
                if (req.has_param("synthetic")) {
                  const std::string value = req.get_param_value("synthetic");
                  if (value != "0" && value != "1") return Reply(res, 400, "synthetic must be 0 or 1");
                  config.synthetic = value == "1";
                }
                // Only the lifetime has to be positive. A negative already_window means that a
                // ticket is granted regardless, and a negative clock_offset sets the clock back.
                if (config.ticket_lifetime_s <= 0) return Reply(res, 400, "ticket_lifetime must be positive");
                state.set_config(config);
                Reply(res, 200, "ok");
              }));

  server.Post("/_control/reset", Guarded([&state](const httplib::Request&, httplib::Response& res) {
                state.Reset();
                Reply(res, 200, "ok");
              }));

  server.Get("/_control/stats", Guarded([&state](const httplib::Request&, httplib::Response& res) {
               res.set_content(state.StatsJson(), "application/json");
             }));

  server.Get("/_control/count", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
               if (const auto endpoint = EndpointParam(req, res))
                 Reply(res, 200, std::to_string(state.Count(*endpoint)));
             }));

  server.Get("/_control/connections", Guarded([&state](const httplib::Request&, httplib::Response& res) {
               Reply(res, 200, std::to_string(state.Connections()));
             }));

  server.Get("/_control/last", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
               const auto endpoint = EndpointParam(req, res);
               if (!endpoint) return;
               const auto last = state.Last(*endpoint);
               if (!last) return Reply(res, 404, "no request yet");
               // Bypasses Reply, whose added newline would spoil a byte-for-byte comparison with
               // what the client sent.
               res.set_content(last->head + last->body, "application/octet-stream");
             }));
}

}  // namespace vorn::sim
