/*
 * Builds the simulated services, puts them behind a TLS server on the loopback address and runs
 * it, with an optional second server for control. The calls go in order: Create loads files and
 * registers routes, Bind takes the ports and writes the port files, Run serves until another
 * thread calls Stop. The SOAP and constancia requests pass through Serve, which records them,
 * takes the pending fault and then answers; the portal steps and the service description bypass
 * it. All routes share the one SimState in Impl, so a fault or clock change set through it shows
 * in later answers.
 */
#include "sim/simulator.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/afip_faults.h"
#include "sim/cms_check.h"
#include "sim/constancia.h"
#include "sim/control.h"
#include "sim/padron.h"
#include "sim/portal.h"
#include "sim/sim_time.h"
#include "sim/taxpayers.h"
#include "sim/tickets.h"
#include "sim/tls_server.h"
#include "sim/wsaa.h"
#include "sim/wsdl.h"

namespace vorn::sim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kMaxRequestBody = 16 * 1024 * 1024;

// Needed for the dropped answer alone, whose status line is written by hand. A status not listed,
// such as 400, reads "Status"; clients go by the number.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// An HTML page where a SOAP client expects XML, so it exercises the caller's handling of an error
// that is no SOAP fault.
Answer Html500() {
  Answer a;
  a.status = 500;
  a.content_type = "text/html; charset=iso-8859-1";
  a.body =
      "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>500 Internal Server Error</title>\n"
      "</head><body>\n<h1>Internal Server Error</h1>\n<p>The server encountered an internal error or\n"
      "misconfiguration and was unable to complete\nyour request.</p>\n</body></html>\n";
  return a;
}

// The switch has no default, which lets a compiler warn when an endpoint is added; the last return
// covers values outside the enum.
const char* ContentTypeOf(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::kWsaa: return kWsaaContentType;
    case Endpoint::kPadron: return kPadronContentType;
    case Endpoint::kConstancia: return "application/pdf";
  }
  return kPadronContentType;
}

// Writes the port and a line end through a temporary file, so a reader never sees half of it.
bool WritePortFile(const std::string& file, int port, std::string* error) {
  // The temporary file sits beside the final one, so the rename stays within one file system and
  // replaces the name in a single step.
  const std::string tmp = file + ".tmp";
  {
    // The inner block closes the stream before the rename; otherwise the port could still be in
    // its buffer when the file gets its final name.
    std::ofstream out(tmp, std::ios::trunc);
    out << port << "\n";
    if (!out) {
      if (error) *error = "cannot write " + tmp;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    if (error) *error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace

// Members are destroyed in reverse order, so the servers go before the services, taxpayers and
// state that their handlers use. Keep the servers declared after these.
struct Simulator::Impl {
  SimOptions options;
  SimState state;
  Taxpayers taxpayers;
  std::unique_ptr<CmsVerifier> verifier;
  std::unique_ptr<CertificatePortal> portal;
  std::unique_ptr<TicketAuthority> authority;
  std::unique_ptr<WsaaService> wsaa;
  std::unique_ptr<PadronService> padron;
  std::unique_ptr<TlsServer> server;
  std::unique_ptr<httplib::Server> control;
  std::thread control_thread;
  int port = 0;
  int control_port = 0;
  // The two stopped flags let stop() run once per server although Stop() may be called repeatedly.
  // They are set only after the server was seen running, so an early Stop() does not use up that
  // one call.
  std::atomic<bool> server_stopped{false};
  std::atomic<bool> control_stopped{false};
  // Set by the control thread when its loop has ended; the destructor polls it.
  std::atomic<bool> control_done{false};

  explicit Impl(const SimOptions& o) : options(o), state(o.config, o.faults) {}

  // Recording comes first, so a faulted request counts too. For html500, empty, body, already and
  // oversize, produce is not called and the service does no work; for delay, drop and truncated it
  // runs in full, and a ticket it claims stays claimed.
  void Serve(Endpoint endpoint, const httplib::Request& req, httplib::Response& res,
             const std::function<Answer()>& produce) {
    Connection* connection = CurrentConnection();
    // Without a current connection the request is still counted, with an empty head.
    state.Record(endpoint, connection ? connection->head() : std::string(), req.body);
    const FaultSpec fault = state.TakeFault(endpoint);
    // Stop() cuts the delay short, and the normal answer then follows.
    if (fault.kind == FaultKind::kDelay) state.Sleep(fault.seconds);
    Answer a;
    switch (fault.kind) {
      case FaultKind::kHtml500: a = Html500(); break;
      case FaultKind::kEmpty: a.content_type = ContentTypeOf(endpoint); break;
      case FaultKind::kBody:
        a.status = fault.status;
        a.content_type = fault.content_type;
        a.body = fault.body;
        break;
      case FaultKind::kAlready: a = WsaaService::AlreadyAuthenticated(Environment::kHomologation); break;
      // Returns instead of breaking because Oversize fills res itself; there is no Answer to send.
      case FaultKind::kOversize: return Oversize(endpoint, fault.size, res);
      default: a = produce();
    }
    // Cut before the length is set, so the HTTP message is complete and only its content is
    // broken: a body of 1001 bytes goes out as 500.
    if (fault.kind == FaultKind::kTruncated) a.body.resize(a.body.size() / 2);
    if (fault.kind == FaultKind::kDrop && connection) {
      // Unlike a truncated answer, this one announces the full length and sends half: for 1000
      // bytes, Content-Length is 1000 and 500 follow before the connection is aborted. The
      // headers, Date included, are written here because the response does not go through the
      // library.
      std::string raw = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) +
                        "\r\nDate: " + FormatHttpDate(state.NowMs()) + "\r\nContent-Type: " + a.content_type +
                        "\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n";
      raw.append(a.body, 0, a.body.size() / 2);
      connection->SendRawAndAbort(raw);
      return;
    }
    res.status = a.status;
    res.set_content(a.body, a.content_type);
  }

  // Generates the body piece by piece, so a very large size needs no matching memory. It starts
  // like a real answer and goes on with blanks up to size bytes.
  static void Oversize(Endpoint endpoint, std::uint64_t size, httplib::Response& res) {
    // Shared ownership keeps the text alive in the provider, which the library calls after this
    // function has returned.
    auto prefix = std::make_shared<std::string>(
        endpoint == Endpoint::kConstancia ? "%PDF-1.4\n"
                                          : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
                                            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>");
    res.set_content_provider(static_cast<size_t>(size), ContentTypeOf(endpoint),
                             [prefix](size_t offset, size_t length, httplib::DataSink& sink) {
                               // The library calls again with the new offset until everything is
                               // sent. A constancia of 100,000 bytes goes out as 9 bytes of
                               // prefix, then 65,536 and 34,455 blanks.
                               static const std::string kPadding(64 * 1024, ' ');
                               if (offset < prefix->size()) {
                                 return sink.write(prefix->data() + offset, std::min(length, prefix->size() - offset));
                               }
                               return sink.write(kPadding.data(), std::min(length, kPadding.size()));
                             });
  }

  // The route patterns admit just two names, so whatever is not "produccion" here is
  // "homologacion".
  static Environment PortalEnvironment(const httplib::Request& req) {
    return req.matches[1].str() == "produccion" ? Environment::kProduction : Environment::kHomologation;
  }

  // The handlers capture this, so Impl must stay at its address while a server exists. The
  // services must be in place before a request arrives, and portal before this call, since it
  // decides which routes exist.
  void Routes() {
    server->set_payload_max_length(kMaxRequestBody);
    server->set_on_connection([this] { state.CountConnection(); });
    // An idle connection is closed after 5 seconds, and a busy one after 100 requests.
    server->set_keep_alive_timeout(5);
    server->set_keep_alive_max_count(100);
    server->Post("/ws/services/LoginCms", [this](const httplib::Request& req, httplib::Response& res) {
      Serve(Endpoint::kWsaa, req, res,
            [&] { return wsaa->Handle(req.has_header("SOAPAction"), req.get_header_value("Content-Type"), req.body); });
    });
    // The service description, as Axis serves it to a GET; it is no loginCms, so it is neither
    // counted nor faulted.
    server->Get("/ws/services/LoginCms",
                [](const httplib::Request&, httplib::Response& res) { res.set_content(LoginCmsWsdl(), "text/xml"); });
    server->Post("/sr-padron/webservices/personaServiceA5",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   Serve(Endpoint::kPadron, req, res, [&] { return padron->Handle(req.body); });
                 });
    // The pattern also matches an empty last segment, so a request without a number reaches
    // ConstanciaAnswer and not the 404 page.
    server->Get(R"(/sr-padron/v1/constancia/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
      Serve(Endpoint::kConstancia, req, res, [&] { return ConstanciaAnswer(taxpayers, req.matches[1].str()); });
    });
    if (portal) {
      // AFIP's portals are web pages; here each step is one POST: the certificate request (PEM)
      // in, the certificate out; the certificate in, a relation to ?servicio= made.
      server->Post(R"(/portal/(homologacion|produccion)/certificado)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                     // Uses the simulator's clock, so a clock offset also moves the validity dates
                     // of the certificate.
                     const Answer a = portal->Issue(PortalEnvironment(req), req.body, state.NowMs());
                     res.status = a.status;
                     res.set_content(a.body, a.content_type);
                   });
      server->Post(R"(/portal/(homologacion|produccion)/autorizacion)", [this](const httplib::Request& req,
                                                                               httplib::Response& res) {
        // A missing servicio parameter reads as an empty string, which Authorize refuses with 400.
        const Answer a = portal->Authorize(PortalEnvironment(req), req.body, req.get_param_value("servicio"), state);
        res.status = a.status;
        res.set_content(a.body, a.content_type);
      });
    }
    // Called for every status from 400 up: only an unrouted request gets a page.
    httplib::Server::HandlerWithResponse not_found = [](const httplib::Request&, httplib::Response& res) {
      // A 404 that already has a body was written by a handler and goes out unchanged, as does
      // every other error status.
      if (res.status != 404 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      res.set_content("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n",
                      "text/html");
      return httplib::Server::HandlerResponse::Handled;
    };
    server->set_error_handler(std::move(not_found));
    // Every answer carries the simulator's clock, which --clock-offset moves, as AFIP's carry theirs.
    server->set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Date", FormatHttpDate(state.NowMs()));
    });
    if (options.verbose) {
      auto log = [](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "vornpadron-sim: %s %s -> %d\n", req.method.c_str(), req.target.c_str(), res.status);
      };
      server->set_logger(log);
    }
    // The control routes are on the TLS server in any case; the separate plain HTTP server offers
    // them as well when a control port file is asked for. Both act on the same state.
    RegisterControlRoutes(*server, state);
    if (!options.control_port_file.empty()) {
      control = std::make_unique<httplib::Server>();
      RegisterControlRoutes(*control, state);
    }
  }
};

Simulator::Simulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The control thread works on Impl, so it has to be joined before Impl is destroyed. It is not
// joinable when there is no control server or Bind did not get that far.
Simulator::~Simulator() {
  Stop();
  if (impl_->control_thread.joinable()) {
    // The control loop may still be starting: stop it once it runs.
    while (!impl_->control_done) {
      Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    impl_->control_thread.join();
  }
}

// Each step that fails returns null and leaves its message in error; what was built so far is
// released with impl. Impl lives on the heap because the services keep references to its members.
std::unique_ptr<Simulator> Simulator::Create(const SimOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>(options);
  if (!impl->taxpayers.Load(options.data_dir, error)) return nullptr;
  impl->verifier = CmsVerifier::FromCaFile(options.ca_file, error);
  if (!impl->verifier) return nullptr;
  // An optional portal is skipped when its homologation CA file is absent. If that file exists but
  // another one cannot be read, Create fails even for an optional portal.
  const bool portal_wanted =
      !options.portal_dir.empty() &&
      !(options.portal_optional && !std::filesystem::exists(options.portal_dir + "/" + kHomologationCaFile));
  if (portal_wanted) {
    impl->portal = CertificatePortal::FromFolder(options.portal_dir, error);
    if (!impl->portal) return nullptr;
    // The verifier must know the portal's CAs too, or a login signed with a certificate issued
    // here would not verify.
    for (const std::string& ca : impl->portal->CaFiles()) {
      if (!impl->verifier->AddCaFile(ca, error)) return nullptr;
    }
  }
  impl->server = TlsServer::Create(options.cert_file, options.key_file, error);
  if (!impl->server) return nullptr;
  impl->authority = std::make_unique<TicketAuthority>(SecretFromKeyFile(options.key_file));
  // The portal pointer is null when the simulator runs without one.
  impl->wsaa = std::make_unique<WsaaService>(*impl->verifier, *impl->authority, impl->state, impl->portal.get());
  impl->padron = std::make_unique<PadronService>(*impl->authority, impl->taxpayers, impl->state);
  impl->Routes();
  return std::unique_ptr<Simulator>(new Simulator(std::move(impl)));
}

// Port 0 or below lets the system choose, and port() then tells which. Binding also starts
// listening, so a client that connects before Run() waits in the queue instead of being refused.
bool Simulator::Bind(std::string* error) {
  Impl& s = *impl_;
  if (s.options.port > 0) {
    if (!s.server->bind_to_port(kLoopback, s.options.port)) {
      if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port);
      return false;
    }
    s.port = s.options.port;
  } else {
    s.port = s.server->bind_to_any_port(kLoopback);
    if (s.port <= 0) {
      if (error) *error = "cannot listen on 127.0.0.1";
      return false;
    }
  }
  if (s.control) {
    s.control_port = s.control->bind_to_any_port(kLoopback);
    if (s.control_port <= 0) {
      if (error) *error = "cannot listen on 127.0.0.1 for control";
      return false;
    }
    // s refers to the Impl on the heap, so the thread stays valid after Bind returns. If writing a
    // port file fails below, the thread is already running, and the destructor stops and joins it.
    s.control_thread = std::thread([&s] {
      s.control->listen_after_bind();
      s.control_done = true;
    });
  }
  // The port files last: once they exist, the simulator accepts connections.
  if (!s.options.control_port_file.empty() && !WritePortFile(s.options.control_port_file, s.control_port, error)) {
    return false;
  }
  if (!s.options.port_file.empty() && !WritePortFile(s.options.port_file, s.port, error)) return false;
  return true;
}

int Simulator::port() const { return impl_->port; }
int Simulator::control_port() const { return impl_->control_port; }
SimState& Simulator::state() { return impl_->state; }

// Blocks the calling thread until the server stops; Bind must have succeeded before.
bool Simulator::Run() { return impl_->server->listen_after_bind(); }

void Simulator::Stop() {
  Impl& s = *impl_;
  // Wakes answers held back by a delay fault first, so their threads can finish and do not hold up
  // the shutdown.
  s.state.Stop();
  s.server->BeginStop();
  // The library's stop() acts only on a running server and must not be repeated; callers
  // repeat Stop() until Run() has returned, which covers a stop before the loop started.
  if (s.server->is_running() && !s.server_stopped.exchange(true)) s.server->stop();
  if (s.control && s.control->is_running() && !s.control_stopped.exchange(true)) s.control->stop();
}

}  // namespace vorn::sim
