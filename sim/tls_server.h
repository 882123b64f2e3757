// The HTTPS side of the simulator: cpp-httplib's request handling over a TLS layer of our own,
// so that each request's head is kept byte for byte as it arrived (the library keeps headers
// in a sorted map) and a handler can cut its connection in the middle of an answer.
#ifndef VORN_SIM_TLS_SERVER_H_
#define VORN_SIM_TLS_SERVER_H_

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::sim {

// The connection a handler of a TlsServer runs on.
class Connection {
 public:
  virtual ~Connection() = default;
  // This request's head as received: request line and header lines with their CR LF, and the
  // empty line that ends them.
  virtual const std::string& head() const = 0;
  // Sends bytes as they stand and drops the connection without a TLS close; nothing the handler
  // puts into its response is sent.
  virtual void SendRawAndAbort(std::string_view bytes) = 0;
};

// The connection of the calling handler thread; nullptr outside a TlsServer handler.
Connection* CurrentConnection();

class TlsServer : public httplib::Server {
 public:
  // Null with error set when the certificate chain or key cannot be used.
  static std::unique_ptr<TlsServer> Create(const std::string& cert_file, const std::string& key_file,
                                           std::string* error);
  ~TlsServer() override;

  // Makes idle and half-open connections end at once; call before stop().
  void BeginStop() { stopping_ = true; }

  // Called once per connection whose TLS handshake succeeded, before its first request.
  void set_on_connection(std::function<void()> callback) { on_connection_ = std::move(callback); }

 private:
  TlsServer() = default;
  bool process_and_close_socket(socket_t sock) override;
  bool Handshake(SSL* ssl, int sock, int timeout_ms) const;

  SSL_CTX* ctx_ = nullptr;
  std::function<void()> on_connection_;
  std::atomic<bool> stopping_{false};
};

}  // namespace vorn::sim

#endif  // VORN_SIM_TLS_SERVER_H_
