/*
 * Serves cpp-httplib requests over OpenSSL. For each socket process_and_close_socket sets the
 * timeouts, runs the handshake and then passes one request after another to the library, which
 * reads and writes through a TlsStream. That stream records the bytes of each head and is
 * reachable from the handler as the thread's current Connection. The waits for a handshake and for
 * the next request go in short slices and watch stopping_, so BeginStop ends them early.
 */
#include "sim/tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vorn::sim {

namespace {

// Limit of the recorded head. The read that would pass it ends the recording, and head() then
// holds only what came before that read.
constexpr size_t kMaxHead = 256 * 1024;
// The longest a single wait goes on before stopping_ is looked at again.
constexpr int kPollSliceMs = 100;

// Points at a TlsStream on the stack of process_and_close_socket, so it must be cleared before
// that stream goes out of scope.
thread_local Connection* current_connection = nullptr;

// Hang-up and error count as ready, so that the SSL call that follows meets the failure instead of
// the caller waiting out its timeout. A signal restarts the poll with the full timeout.
bool WaitFor(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// When the socket call fails, ip and port keep their values; for a family other than IPv4 and
// IPv6, ip becomes empty and port is left as it was.
void Address(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

// One object with two faces: the library uses it as a Stream, the handler as a Connection. It
// borrows ssl and fd and frees neither.
class TlsStream final : public httplib::Stream, public Connection {
 public:
  TlsStream(SSL* ssl, int fd, int read_timeout_ms, int write_timeout_ms)
      : ssl_(ssl), fd_(fd), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  // Bytes that OpenSSL has already decrypted are invisible to poll, so SSL_pending is asked first;
  // otherwise this could wait for data that is already here.
  bool is_readable() const override { return SSL_pending(ssl_) > 0 || WaitFor(fd_, POLLIN, read_timeout_ms_); }
  bool is_writable() const override { return !aborted_ && WaitFor(fd_, POLLOUT, write_timeout_ms_); }

  // Returns the bytes read, 0 after the client's TLS close, and -1 on timeout, error or an aborted
  // connection.
  ssize_t read(char* ptr, size_t size) override {
    if (aborted_) return -1;
    if (SSL_pending(ssl_) == 0 && !WaitFor(fd_, POLLIN, read_timeout_ms_)) return -1;
    const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n <= 0) {
      ERR_clear_error();
      return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    // Whatever is read between BeginRequest and EndHead is recorded here, before the library
    // parses it.
    if (capturing_) {
      if (capture_.size() + static_cast<size_t>(n) > kMaxHead)
        capturing_ = false;
      else
        capture_.append(ptr, static_cast<size_t>(n));
    }
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (aborted_) return -1;
    // SSL_write must not be called with a length of zero.
    if (size == 0) return 0;
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n <= 0) {
      ERR_clear_error();
      return -1;
    }
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // Connection
  const std::string& head() const override { return head_; }
  // aborted_ is set last because write() refuses once it is set. From then on the library's own
  // response fails to send. With empty bytes this only drops the connection.
  void SendRawAndAbort(std::string_view bytes) override {
    size_t done = 0;
    while (!aborted_ && done < bytes.size()) {
      const ssize_t n = write(bytes.data() + done, bytes.size() - done);
      if (n < 0) break;
      done += static_cast<size_t>(n);
    }
    aborted_ = true;
  }

  void BeginRequest() {
    capture_.clear();
    head_.clear();
    capturing_ = true;
  }
  // Moves the recorded bytes to head_, which stays empty from BeginRequest until this point.
  void EndHead() {
    capturing_ = false;
    head_.swap(capture_);
    capture_.clear();
  }
  bool aborted() const { return aborted_; }

 private:
  SSL* ssl_;
  int fd_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  bool capturing_ = false;
  bool aborted_ = false;
  std::string capture_;
  std::string head_;
};

int NoPassword(char*, int, int, void*) { return 0; }

}  // namespace

Connection* CurrentConnection() { return current_connection; }

std::unique_ptr<TlsServer> TlsServer::Create(const std::string& cert_file, const std::string& key_file,
                                             std::string* error) {
  std::unique_ptr<TlsServer> server(new TlsServer());
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The server owns the context from here on, so each failing return below frees it through the
  // destructor.
  server->ctx_ = ctx;
  auto fail = [&](const std::string& what) {
    char buf[256] = {0};
    ERR_error_string_n(ERR_peek_last_error(), buf, sizeof buf);
    ERR_clear_error();
    if (error) *error = what + ": " + buf;
    return nullptr;
  };
  if (!ctx) return fail("cannot create the TLS context");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // An encrypted key must fail here rather than prompt on the terminal.
  SSL_CTX_set_default_passwd_cb(ctx, NoPassword);
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1)
    return fail("cannot use certificate " + cert_file);
  if (SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    return fail("cannot use key " + key_file);
  if (SSL_CTX_check_private_key(ctx) != 1) return fail("key " + key_file + " does not match " + cert_file);
  return server;
}

TlsServer::~TlsServer() { SSL_CTX_free(ctx_); }

// The handshake runs on a non-blocking socket in slices, so that a client that connects and
// says nothing holds neither a stopping server nor a thread beyond the read timeout.
bool TlsServer::Handshake(SSL* ssl, int sock, int timeout_ms) const {
  // The original flags come back after the loop: TlsStream counts on a blocking socket, since its
  // read and write take a "want read" or "want write" result as failure.
  const int flags = ::fcntl(sock, F_GETFL, 0);
  ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool done = false;
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    const int r = SSL_accept(ssl);
    if (r == 1) {
      done = true;
      break;
    }
    // Only these two results mean that the handshake can go on once the socket is ready; any other
    // ends it.
    const int err = SSL_get_error(ssl, r);
    if (err == SSL_ERROR_WANT_READ) {
      WaitFor(sock, POLLIN, kPollSliceMs);
    } else if (err == SSL_ERROR_WANT_WRITE) {
      WaitFor(sock, POLLOUT, kPollSliceMs);
    } else {
      break;
    }
  }
  ::fcntl(sock, F_SETFL, flags);
  return done;
}

// Owns sock and closes it on each path. The result is that of the last request processed, or false
// when there was none.
bool TlsServer::process_and_close_socket(socket_t sock) {
  // Seconds and microseconds are joined into milliseconds: 5 s and 500000 us give 5500, which is
  // split again into 5 s and 500000 us for the socket option. The socket timeouts are needed
  // besides poll, because SSL_read can still block on a TLS record that has only partly arrived.
  const int read_ms = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
  const int write_ms = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
  timeval tv{static_cast<time_t>(read_ms / 1000), static_cast<suseconds_t>(read_ms % 1000 * 1000)};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  tv = {static_cast<time_t>(write_ms / 1000), static_cast<suseconds_t>(write_ms % 1000 * 1000)};
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  bool ok = false;
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx_), SSL_free);
  if (ssl && SSL_set_fd(ssl.get(), sock) == 1 && Handshake(ssl.get(), sock, read_ms)) {
    if (on_connection_) on_connection_();
    TlsStream stream(ssl.get(), sock, read_ms, write_ms);
    current_connection = &stream;
    // The pass with left == 1 asks the library to close afterwards: a count of 3 runs with 3, 2
    // and 1.
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      // Waits for the next request in slices, so that a stopping server is not held up by an
      // idle kept-alive connection.
      bool ready = SSL_pending(ssl.get()) > 0;
      // Each request gets a fresh idle limit; the wait is skipped when decrypted bytes are already
      // pending.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
      while (!ready && !stopping_ && std::chrono::steady_clock::now() < deadline) {
        ready = WaitFor(sock, POLLIN, kPollSliceMs);
      }
      if (!ready || stopping_) break;
      stream.BeginRequest();
      bool closed = false;
      // The callback ends the recording once the library has read the headers, so a handler sees a
      // complete head and no body bytes.
      ok = process_request(stream, left == 1, closed, [&](httplib::Request&) { stream.EndHead(); });
      if (!ok || closed || stream.aborted()) break;
    }
    current_connection = nullptr;
    // An aborted connection gets no close notice, so the client sees it cut off rather than ended.
    if (!stream.aborted()) SSL_shutdown(ssl.get());
  }
  // OpenSSL's error queue belongs to the thread, which goes on to serve other connections.
  // SSL_set_fd leaves closing the socket to this function, and the SSL object is freed before
  // that.
  ERR_clear_error();
  ssl.reset();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace vorn::sim
