// The HTTP request object of the SOAP calls: create, open, set headers in order, send, completion,
// answer text, release. One new object per call. The production implementation is libcurl
// (http_client_curl.cc); tests wrap or replace it.
#ifndef VORN_SOAP_HTTP_CLIENT_H_
#define VORN_SOAP_HTTP_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

struct Settings;

// Texts handed in are the program's 8-bit texts; the object widens them from code page 437 and
// sends them as UTF-8, and narrows the answer back (common/codepage.h).
class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  virtual void Open(const std::string& method, const std::string& url) = 0;
  virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
  // Sends body and returns when the whole answer has arrived, whatever its HTTP status. A
  // transport failure (refused, DNS, TLS, timeout, dropped, oversized) raises a FaultError with
  // subsystem "HTTP", the CURLcode and libcurl's text; no partial answer is kept.
  virtual void Send(const std::string& body) = 0;
  virtual int ReadyState() const = 0;  // 4 when complete
  virtual void WaitForResponse(int seconds) = 0;
  // The answer body narrowed to 8-bit text; empty when there is none.
  virtual std::string ResponseText() const = 0;
};

class HttpFactory {
 public:
  virtual ~HttpFactory() = default;
  // nullptr when no request object can be created.
  virtual std::unique_ptr<HttpRequest> Create() = 0;
  // While on, each request object created takes over the connection that the previous one left
  // open, so requests made one after the other to one server share a connection where the server
  // allows it. Turning it off closes the kept connection. Factories without connections ignore it.
  virtual void KeepConnection(bool keep) {}
};

// One plain exchange, as bytes. Used by the request object and by the certificate download.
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
  bool attempted = false;   // the transfer began (false: the exchange could not even be set up)
  bool resolved = false;    // the host name gave an address, and a connection to it was tried
  bool connected = false;   // the TCP connection was made (the TLS handshake began)
  bool secured = false;     // the TLS handshake completed
  std::string address;      // the address connected to; empty when unknown
  std::string protocol;     // e.g. "TLSv1.3"; empty without a completed handshake
  std::string cipher;       // e.g. "TLS_AES_256_GCM_SHA384"
  // The server's certificate, as it was presented even when it was refused. Names in RFC 2253
  // form, non-ASCII bytes escaped; not_after in seconds since the epoch, 0 when unknown.
  std::string peer_subject;
  std::string peer_issuer;
  std::int64_t peer_not_after = 0;
  std::string alert;        // the TLS alert this side sent when the handshake failed
  std::string date;         // the Date header as sent; empty when there was none
  std::int64_t date_seconds = -1;  // the Date header in seconds since the epoch; -1 when unreadable
};

struct HttpOutcome {
  bool ok = false;           // false: no answer (refused, DNS, TLS, timeout, dropped, oversized)
  int error_code = 0;        // CURLcode when !ok
  std::string error_text;    // libcurl's text when !ok
  long status = 0;           // HTTP status (informative only)
  std::string content_type;  // raw Content-Type header
  std::string body;          // raw bytes; empty when !ok
  HttpProbe probe;           // filled when the exchange asked for it
};

// Performs one exchange with the TLS, proxy, time and size settings. Peer and host names are
// always verified; ca_file adds trusted CAs to the system store. Never raises for a transport
// failure: it is reported in the outcome.
HttpOutcome PerformHttp(const Settings& settings, const HttpExchange& exchange);

// REQUIRES: settings outlives the factory and every request it creates.
std::unique_ptr<HttpFactory> MakeCurlHttpFactory(const Settings& settings);

}  // namespace vorn

#endif  // VORN_SOAP_HTTP_CLIENT_H_
