/*
 * Turns the command line into a ParsedOptions and holds the usage text. ParseOptions goes through
 * the arguments once, from left to right, and writes values straight into the options. The lambdas
 * take and number fetch a value written either as --name=value or as the next argument, and fail
 * ends the parse at the first error. Required files are checked only after the loop, so options
 * may come in any order.
 */
#include "sim/options.h"

#include <charconv>

namespace vorn::sim {

namespace {

// Refuses trailing text ("80a") and values beyond 64 bits. Negative numbers pass, so each option
// applies its own range.
bool ParseInt(const std::string& s, std::int64_t& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

// The defaults quoted in this text are written by hand and must be updated together with the real
// ones.
const char* Usage() {
  return "usage: vornpadron-sim [options]\n"
         "  A local stand-in for AFIP's WSAA, padron A5 and constancia services, over HTTPS on 127.0.0.1.\n"
         "  --certs DIR              take server.pem, server.key and ca.pem from DIR\n"
         "  --cert FILE              server certificate chain (PEM)\n"
         "  --key FILE               server private key (PEM, unencrypted)\n"
         "  --ca FILE                CA certificates that signers must be issued by (PEM)\n"
         "  --portal DIR             play AFIP's certificate portals with the client CAs of DIR\n"
         "                           (afip-homo-ca.pem/.key, afip-prod-ca.pem/.key; --certs DIR\n"
         "                           takes them from DIR when they are there)\n"
         "  --port N                 listen on 127.0.0.1:N (default: a free port)\n"
         "  --port-file FILE         write the port to FILE once listening\n"
         "  --control-port-file FILE also serve /_control over plain HTTP on a free port of\n"
         "                           127.0.0.1, written to FILE\n"
         "  --data DIR               taxpayer files <CUIT>.xml (default: the source tree's sim/data)\n"
         "  --ticket-lifetime S      ticket lifetime in seconds (default 43200)\n"
         "  --already-window S       grant a new ticket only when the previous one has at most S\n"
         "                           seconds left (default 120; negative: always grant)\n"
         "  --clock-offset S         shift the simulator's clock by S seconds\n"
         "  --authorized-services L  service ids the signers are granted tickets for, separated by\n"
         "                           commas; empty: none (default ws_sr_padron_a5,\n"
         "                           ws_sr_constancia_inscripcion)\n"
         "  --synthetic              every CUIT with a valid check digit and no taxpayer file is a\n"
         "                           taxpayer made from its digits\n"
         "  --fault ENDPOINT=FAULT   inject a fault; ENDPOINT wsaa, padron or constancia; FAULT one of\n"
         "                           delay:SECONDS drop html500 empty truncated oversize:BYTES\n"
         "                           body:FILE already(wsaa); append @N to apply it to N answers only\n"
         "  --verbose                log each request on standard error\n"
         "  --parent-pid PID         stop once PID is no longer the parent process (for test harnesses)\n"
         "  --help                   this text\n"
         "Stops on SIGTERM or SIGINT.\n";
}

std::optional<ParsedOptions> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  ParsedOptions parsed;
  SimOptions& o = parsed.options;
#ifdef VORN_SIM_DATA_DIR
  // A default fixed at build time, which --data overrides. Without the macro, the check after the
  // loop can ask for --data.
  o.data_dir = VORN_SIM_DATA_DIR;
#endif
  // Returns the empty optional itself, so a caller can report and leave in one statement.
  auto fail = [&](const std::string& message) -> std::optional<ParsedOptions> {
    if (error) *error = message;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Splits at the first = only, so "--fault=wsaa=delay:2" becomes the name "--fault" and the
    // value "wsaa=delay:2".
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Moves i past the value so that the loop does not read it as an option. The next word is
    // taken even if it starts with a dash, which is what lets "--already-window -1" work.
    auto take = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // A missing value and a malformed number both give false, so one message per option has to
    // cover both.
    auto number = [&](std::int64_t& out) {
      if (!take()) return false;
      return ParseInt(value, out);
    };
    std::int64_t n = 0;
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      // Leaves before the required-file checks, so help needs no certificates. Arguments after it
      // are not looked at, but a bad one before it has already failed.
      return parsed;
    } else if (name == "--verbose") {
      o.verbose = true;
    } else if (name == "--synthetic") {
      o.config.synthetic = true;
    } else if (name == "--certs") {
      if (!take()) return fail("--certs needs a folder");
      o.cert_file = value + "/server.pem";
      o.key_file = value + "/server.key";
      o.ca_file = value + "/ca.pem";
      // The folder doubles as the portal folder only if none was named yet. An explicit --portal
      // wins in either order: given earlier, it makes this test false; given later, it overwrites
      // the folder and clears portal_optional.
      if (o.portal_dir.empty()) {
        o.portal_dir = value;
        o.portal_optional = true;
      }
    } else if (name == "--cert" || name == "--key" || name == "--ca" || name == "--data" || name == "--portal" ||
               name == "--port-file" || name == "--control-port-file") {
      // An empty value is refused because the checks after the loop take an empty string to mean
      // that the option was not given.
      if (!take() || value.empty()) return fail(name + " needs a value");
      if (name == "--cert")
        o.cert_file = value;
      else if (name == "--key")
        o.key_file = value;
      else if (name == "--ca")
        o.ca_file = value;
      else if (name == "--data")
        o.data_dir = value;
      else if (name == "--portal") {
        o.portal_dir = value;
        o.portal_optional = false;
      } else if (name == "--port-file")
        o.port_file = value;
      else
        o.control_port_file = value;
    } else if (name == "--port") {
      // The range is tested on the 64-bit number, before the cast to int could change it.
      if (!number(n) || n < 0 || n > 65535) return fail("--port needs a port number");
      o.port = static_cast<int>(n);
    } else if (name == "--parent-pid") {
      // The upper bound is the largest 32-bit int, so the cast keeps the value. Zero is refused
      // because main starts its parent watcher only for a pid above 0.
      if (!number(n) || n <= 0 || n > 0x7FFFFFFF) return fail("--parent-pid needs a process id");
      o.parent_pid = static_cast<int>(n);
    } else if (name == "--ticket-lifetime") {
      if (!number(n) || n <= 0) return fail("--ticket-lifetime needs a positive number of seconds");
      o.config.ticket_lifetime_s = n;
    } else if (name == "--already-window") {
      // No range check, since a negative window is meaningful: it makes the simulator grant a new
      // ticket every time.
      if (!number(n)) return fail("--already-window needs a number of seconds");
      o.config.already_window_s = n;
    } else if (name == "--clock-offset") {
      if (!number(n)) return fail("--clock-offset needs a number of seconds");
      o.config.clock_offset_s = n;
    } else if (name == "--authorized-services") {
      // Unlike the file options this accepts an empty value: "--authorized-services=" means that
      // no service is authorized.
      if (!take()) return fail("--authorized-services needs a list of service ids");
      o.config.authorized_services = value;
    } else if (name == "--fault") {
      if (!take()) return fail("--fault needs ENDPOINT=FAULT");
      const size_t eq = value.find('=');
      // Without an = the substr yields the whole value, so "--fault wsaa" does find an endpoint.
      // That is why the position is tested as well as the lookup.
      const auto endpoint = EndpointFromName(value.substr(0, eq));
      if (eq == std::string::npos || !endpoint)
        return fail("--fault needs ENDPOINT=FAULT, ENDPOINT wsaa, padron or constancia");
      std::string fault_error;
      auto fault = ParseFault(value.substr(eq + 1), &fault_error);
      if (!fault) return fail("--fault: " + fault_error);
      if (fault->kind == FaultKind::kAlready && *endpoint != Endpoint::kWsaa)
        return fail("--fault: already is for wsaa only");
      // There is one slot per endpoint, indexed by the enum value, so a second --fault for the
      // same endpoint replaces the first.
      o.faults[static_cast<int>(*endpoint)] = std::move(*fault);
    } else {
      return fail("unknown option " + name);
    }
  }
  // Tests only that the three paths were given. Whether the files can be read is not decided here.
  if (o.cert_file.empty() || o.key_file.empty() || o.ca_file.empty()) {
    return fail("the server certificate, its key and the trusted CA are needed (--certs or --cert, --key and --ca)");
  }
  if (o.data_dir.empty()) return fail("--data is needed");
  return parsed;
}

}  // namespace vorn::sim
