// Faults the simulator can be told to inject into the answers of one endpoint, so that tests
// meet the failures of a real network and of AFIP's front ends.
#ifndef VORN_SIM_FAULTS_H_
#define VORN_SIM_FAULTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::sim {

enum class Endpoint { kWsaa, kPadron, kConstancia };
inline constexpr int kEndpointCount = 3;

const char* EndpointName(Endpoint endpoint);
std::optional<Endpoint> EndpointFromName(std::string_view name);

enum class FaultKind {
  kNone,
  kDelay,      // wait seconds, then answer as usual
  kDrop,       // send the head and half the body, then close the connection
  kHtml500,    // HTTP 500 with an HTML error page of a front end
  kEmpty,      // HTTP 200 with an empty body
  kTruncated,  // the usual answer cut in half (the HTTP framing stays correct)
  kOversize,   // an answer of size bytes
  kBody,       // exactly body, with status and content_type
  kAlready,    // WSAA only: coe.alreadyAuthenticated whatever was asked
};

struct FaultSpec {
  FaultKind kind = FaultKind::kNone;
  double seconds = 0;                                   // kDelay
  std::uint64_t size = 0;                               // kOversize
  int status = 200;                                     // kBody
  std::string content_type = "text/xml;charset=UTF-8";  // kBody
  std::string body;                                     // kBody
  int count = 0;                                        // answers it applies to; 0: until cleared
  int after = 0;  // answers given as usual before it applies (the second request's fault)
};

// KIND[:ARG][@COUNT], as given on the command line: none, delay:SECONDS, drop, html500, empty,
// truncated, oversize:BYTES, body:FILE, already. Nothing (with error set) when malformed.
std::optional<FaultSpec> ParseFault(std::string_view text, std::string* error);

std::optional<FaultKind> FaultKindFromName(std::string_view name);

}  // namespace vorn::sim

#endif  // VORN_SIM_FAULTS_H_
