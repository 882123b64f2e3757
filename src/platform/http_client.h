// The one way the program talks HTTP: an exchange of bytes, whose outcome says in which phase a
// failure happened. The SOAP calls, the constancia download and the diagnosis all go through it.
// The production implementation is libcurl (soap/http_client_curl.h), made by main and handed
// down among the run's services; tests replace it.
#ifndef VORN_PLATFORM_HTTP_CLIENT_H_
#define VORN_PLATFORM_HTTP_CLIENT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

// One exchange, as bytes.
struct HttpExchange {
  std::string method = "GET";
  std::string url;
  // Sent in this order. Besides them only what HTTP needs goes out (Host unless given here,
  // Content-Length for a body): no Accept, Expect or User-Agent of libcurl's own.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long connect_timeout_ms = 0;  // 0: the connect_timeout setting
  long timeout_ms = 0;          // 0: the timeout setting
  // >0: the exchange also fails when no byte moves for this long, so a slow but steady
  // transfer is limited only by timeout_ms.
  long idle_timeout_ms = 0;
  // Also report how far the connection got, the TLS session and the server's Date header
  // (HttpOutcome::probe). Used by the diagnosis.
  bool probe = false;
};

// What a probing exchange saw of the connection, also when it failed.
struct HttpProbe {
  bool attempted = false;  // the transfer began (false: the exchange could not even be set up)
  bool resolved = false;   // the host name gave an address, and a connection to it was tried
  bool connected = false;  // the TCP connection was made (the TLS handshake began)
  bool secured = false;    // the TLS handshake completed
  std::string address;     // the address connected to; empty when unknown
  std::string protocol;    // e.g. "TLSv1.3"; empty without a completed handshake
  std::string cipher;      // e.g. "TLS_AES_256_GCM_SHA384"
  // The server's certificate, as it was presented even when it was refused. Names in RFC 2253
  // form, non-ASCII bytes escaped; not_after in seconds since the epoch, 0 when unknown.
  std::string peer_subject;
  std::string peer_issuer;
  std::int64_t peer_not_after = 0;
  std::string alert;               // the TLS alert this side sent when the handshake failed
  std::string date;                // the Date header as sent; empty when there was none
  std::int64_t date_seconds = -1;  // the Date header in seconds since the epoch; -1 when unreadable
};

// Where an exchange that brought no answer failed.
enum class HttpFailure {
  kNone,         // an answer came, whatever its status
  kUnavailable,  // no request could be made at all (the client cannot be set up)
  kSetup,        // the request could not be prepared (an unreadable ca_file, memory)
  kResolve,      // the host name gave no address
  kConnect,      // no connection was made (refused, unreachable, or timed out while connecting)
  kTls,          // the TLS handshake failed (certificate, protocol, cipher)
  kNoAnswer,     // connected, but the request went out incomplete or no status line came back
  kTimeout,      // the time limit ran out after the connection was made
  kTooLarge,     // the answer is larger than the max_answer setting
  kOther,        // anything else (an answer dropped halfway, ...)
};

struct HttpOutcome {
  HttpFailure failure = HttpFailure::kNone;
  long code = 0;             // the transport's own code of the failure, for the fault record only
  std::string detail;        // the transport's text of the failure, for people to read
  long status = 0;           // HTTP status; 0 when no status line came
  std::string content_type;  // raw Content-Type header
  std::string body;          // raw bytes; empty without an answer
  HttpProbe probe;           // filled when the exchange asked for it

  bool ok() const { return failure == HttpFailure::kNone; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Performs one exchange with the TLS, proxy, time and size settings. Peer and host names are
  // always verified; ca_file adds trusted CAs to the system store. A transport failure is
  // reported in the outcome, never raised.
  virtual HttpOutcome Exchange(const HttpExchange& exchange) = 0;
  // While on, exchanges made one after the other to one server share a connection where the
  // server allows it; never one that holds bytes to read before the next request goes out (they
  // would be taken for its answer): that connection is closed and the exchange gets a new one.
  // Turning it off closes the kept connection. Clients without connections ignore it.
  virtual void KeepConnection(bool keep) {}
};

}  // namespace vorn

#endif  // VORN_PLATFORM_HTTP_CLIENT_H_
