// A small HTTPS server on 127.0.0.1 for tests of the HTTP client: it records the raw bytes of each
// request it gets and answers with bytes given in advance, optionally late, cut short or not at
// all. One connection at a time, one request per connection.
#ifndef VORN_TESTS_SUPPORT_TLS_TEST_SERVER_H_
#define VORN_TESTS_SUPPORT_TLS_TEST_SERVER_H_

#include <memory>
#include <string>

namespace vorn::test {

// Certificates made once per test run with the openssl tool, in a folder removed at exit.
struct TlsCerts {
  std::string ca;                             // the test CA (PEM)
  std::string server_cert, server_key;        // by ca; names IP 127.0.0.1 and DNS localhost
  std::string localhost_cert, localhost_key;  // by ca; names DNS localhost only
  std::string other_ca;                       // an unrelated CA
  std::string foreign_cert, foreign_key;      // by other_ca; names IP 127.0.0.1
};
const TlsCerts& TestTlsCerts();

struct TlsReply {
  std::string bytes;            // written as they are once the whole request has been read
  int delay_ms = 0;             // wait before writing
  bool close_abruptly = false;  // drop the connection without a TLS close_notify
};

// An HTTP/1.1 answer with Content-Length and Connection: close.
std::string HttpAnswer(const std::string& body, const std::string& content_type = "text/xml; charset=utf-8",
                       int status = 200);

class TlsTestServer {
 public:
  // tls_version: 0 for OpenSSL's defaults; otherwise the one protocol version the server speaks
  // (TLS1_1_VERSION and the like), with security level 0 so that OpenSSL allows the old ones.
  TlsTestServer(const std::string& cert_file, const std::string& key_file, int tls_version = 0);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const;
  // "https://" + host + ":" + port + path.
  std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;
  // Used for every following connection.
  void SetReply(TlsReply reply);
  // The last request as received: head and body, byte for byte; empty before the first.
  std::string last_request() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port on which nothing listens.
int ClosedPort();

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TLS_TEST_SERVER_H_
