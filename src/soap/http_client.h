// The HTTP request object of the SOAP calls: create, open, set headers in order, send, completion,
// answer text, release. One new object per call. The production implementation is libcurl
// (http_client_curl.cc); tests wrap or replace it.
#ifndef VORN_SOAP_HTTP_CLIENT_H_
#define VORN_SOAP_HTTP_CLIENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

struct Settings;

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  virtual void Open(const std::string& method, const std::string& url) = 0;
  virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
  // Sends body (8-bit text, widened by the code page rule) and returns when the whole answer has
  // arrived. A transport failure (refused, TLS, timeout, dropped, oversized) raises a Fault.
  virtual void Send(const std::string& body) = 0;
  virtual int ReadyState() const = 0;  // 4 when complete
  virtual void WaitForResponse(int seconds) = 0;
  // The answer body narrowed to 8-bit text by the code page rule; empty when there is none.
  virtual std::string ResponseText() const = 0;
};

class HttpFactory {
 public:
  virtual ~HttpFactory() = default;
  // nullptr when no request object can be created.
  virtual std::unique_ptr<HttpRequest> Create() = 0;
};

// One plain exchange, as bytes. Used by the request object and by the certificate download.
struct HttpExchange {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order, nothing else added
  std::string body;
  long connect_timeout_ms = 30000;
  long timeout_ms = 120000;
};

struct HttpOutcome {
  bool ok = false;           // false: no answer (refused, TLS, timeout, dropped, oversized)
  int error_code = 0;        // CURLcode when !ok
  std::string error_text;    // libcurl's text when !ok
  long status = 0;           // HTTP status (informative only)
  std::string content_type;  // raw Content-Type header
  std::string body;          // raw bytes
};

// Performs one exchange with the TLS, proxy and size settings. Peer and host are always verified.
HttpOutcome PerformHttp(const Settings& settings, const HttpExchange& exchange);

std::unique_ptr<HttpFactory> MakeCurlHttpFactory(const Settings& settings);

}  // namespace vorn

#endif  // VORN_SOAP_HTTP_CLIENT_H_
