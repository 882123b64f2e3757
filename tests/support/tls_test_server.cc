#include "support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/pki.h"

namespace vorn::test {
namespace {

struct SslCtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Sole owner of a descriptor, with a negative value meaning none. Reset closes the held descriptor
// before taking over the new one, so passing the one already held would keep a closed number.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

void MustRun(const std::vector<std::string>& argv) {
  if (RunTool(argv) != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error("test certificates: command failed: " + line);
  }
}

void MakeCa(const std::string& dir, const std::string& name, const std::string& subject) {
  MustRun({"openssl",
           "req",
           "-x509",
           "-newkey",
           "ec",
           "-pkeyopt",
           "ec_paramgen_curve:prime256v1",
           "-nodes",
           "-keyout",
           dir + "/" + name + ".key",
           "-out",
           dir + "/" + name + ".pem",
           "-days",
           "2",
           "-subj",
           subject,
           "-addext",
           "basicConstraints=critical,CA:TRUE",
           "-addext",
           "keyUsage=critical,keyCertSign,cRLSign"});
}

// Works in three steps: a key with its signing request, a file of extensions, then the signature
// by the CA. MakeCa must have written the CA's .pem and .key into dir under the name ca before
// this runs.
void IssueServerCert(const std::string& dir, const std::string& ca, const std::string& name,
                     const std::string& alt_names, int serial) {
  const std::string base = dir + "/" + name;
  MustRun({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name});
  // The temporary stream is closed at the end of this statement, so the file is complete when
  // openssl reads it below.
  std::ofstream(base + ".ext") << "subjectAltName=" << alt_names
                               << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  MustRun({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", dir + "/" + ca + ".pem", "-CAkey",
           dir + "/" + ca + ".key", "-set_serial", std::to_string(serial), "-days", "2", "-extfile", base + ".ext",
           "-out", base + ".pem"});
}

// Removes the folder when the static object is destroyed at process exit. Errors go into ec
// because a destructor must not throw.
struct CertsOwner {
  std::string dir;
  TlsCerts certs;
  ~CertsOwner() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// Takes the head without its closing empty line and returns 0 when the header is absent.
// Lowercasing keeps the length, so a position found in lower is valid in head too; 17 is the
// length of the search text, CR LF included, and strtoul skips the blank after the colon.
std::size_t ContentLength(const std::string& head) {
  std::string lower;
  for (char c : head) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

const TlsCerts& TestTlsCerts() {
  static const CertsOwner* owner = [] {
    static CertsOwner o;
    std::string pattern = (std::filesystem::temp_directory_path() / "vorntls.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("test certificates: mkdtemp failed");
    o.dir = pattern;
    MakeCa(o.dir, "ca", "/CN=Vorn Test CA");
    MakeCa(o.dir, "other_ca", "/CN=Unrelated Test CA");
    IssueServerCert(o.dir, "ca", "server", "IP:127.0.0.1,DNS:localhost", 2);
    IssueServerCert(o.dir, "ca", "localhost", "DNS:localhost", 3);
    IssueServerCert(o.dir, "other_ca", "foreign", "IP:127.0.0.1", 4);
    auto in = [&](const std::string& name) { return o.dir + "/" + name; };
    o.certs = {in("ca.pem"),        in("server.pem"),   in("server.key"),  in("localhost.pem"),
               in("localhost.key"), in("other_ca.pem"), in("foreign.pem"), in("foreign.key")};
    return &o;
  }();
  return owner->certs;
}

std::string HttpAnswer(const std::string& body, const std::string& content_type, int status) {
  // Any status but 200 gets the reason "Error", and an empty content_type leaves that header out.
  std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\n";
  if (!content_type.empty()) head += "Content-Type: " + content_type + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return head + body;
}

struct TlsTestServer::State {
  std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx;
  Fd listener;
  Fd stop_read, stop_write;
  int port = 0;
  mutable std::mutex mutex;
  TlsReply reply;
  std::string last_request;
  std::thread thread;

  // False when stopping.
  bool Wait(int fd, short events, int timeout_ms) const {
    // The stop pipe is polled beside fd. Its byte is never read, so once written it stays readable
    // and later waits report the stop as well. A timeout or a ready fd both return true.
    pollfd fds[2] = {{fd, events, 0}, {stop_read.get(), POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    return !(n > 0 && (fds[1].revents & POLLIN));
  }

  void Serve() {
    for (;;) {
      if (!Wait(listener.get(), POLLIN, -1)) return;
      Fd client(accept(listener.get(), nullptr, nullptr));
      if (client.get() < 0) continue;
      timeval limit{10, 0};  // a client that stalls cannot block the server for long
      setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(ctx.get()));
      SSL_set_fd(ssl.get(), client.get());
      if (SSL_accept(ssl.get()) <= 0) {
        ERR_clear_error();
        continue;  // the client refused the certificate
      }
      std::string request;
      char buffer[16384];
      std::size_t head_end = std::string::npos;
      while (head_end == std::string::npos ||
             request.size() < head_end + 4 + ContentLength(request.substr(0, head_end))) {
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        if (head_end == std::string::npos) head_end = request.find("\r\n\r\n");
      }
      TlsReply answer;
      {
        std::lock_guard<std::mutex> lock(mutex);
        last_request = request;
        answer = reply;
      }
      // A client that gives up (closes) ends the wait early, so the next test is not held up.
      if (answer.delay_ms > 0 && !Wait(client.get(), POLLIN, answer.delay_ms)) return;
      std::size_t written = 0;
      while (written < answer.bytes.size()) {
        const int n = SSL_write(ssl.get(), answer.bytes.data() + written,
                                static_cast<int>(std::min<std::size_t>(answer.bytes.size() - written, 1 << 20)));
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      if (!answer.close_abruptly) SSL_shutdown(ssl.get());
      ERR_clear_error();
    }
  }
};

TlsTestServer::TlsTestServer(const std::string& cert_file, const std::string& key_file, int tls_version)
    : state_(std::make_unique<State>()) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that gave up must not kill the test binary
  State& s = *state_;
  s.ctx.reset(SSL_CTX_new(TLS_server_method()));
  if (!s.ctx || SSL_CTX_use_certificate_chain_file(s.ctx.get(), cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(s.ctx.get(), key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("test server: cannot load " + cert_file);
  }
  if (tls_version != 0 && (SSL_CTX_set_cipher_list(s.ctx.get(), "DEFAULT@SECLEVEL=0") != 1 ||
                           SSL_CTX_set_min_proto_version(s.ctx.get(), tls_version) != 1 ||
                           SSL_CTX_set_max_proto_version(s.ctx.get(), tls_version) != 1)) {
    throw std::runtime_error("test server: cannot limit the protocol to " + std::to_string(tls_version));
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("test server: pipe failed");
  s.stop_read.Reset(pipe_fds[0]);
  s.stop_write.Reset(pipe_fds[1]);

  s.listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s.listener.get() < 0 || bind(s.listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(s.listener.get(), 8) != 0 ||
      getsockname(s.listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  s.thread = std::thread([&s] { s.Serve(); });
}

// The byte wakes the thread from its wait for a connection or from a reply's delay. A read or
// write under way is not interrupted, so the join may last until its socket limit ends it.
TlsTestServer::~TlsTestServer() {
  const char stop = 1;
  (void)!write(state_->stop_write.get(), &stop, 1);
  state_->thread.join();
}

// Needs no lock, since the port does not change once the thread runs.
int TlsTestServer::port() const { return state_->port; }

std::string TlsTestServer::Url(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(state_->port) + path;
}

// A reply already copied by the server thread is unaffected; the new one counts from the next
// request that has been read.
void TlsTestServer::SetReply(TlsReply reply) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->reply = std::move(reply);
}

std::string TlsTestServer::last_request() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->last_request;
}

int ClosedPort() {
  Fd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (probe.get() < 0 || bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: cannot bind a probe socket");
  }
  return ntohs(address.sin_port);  // bound but never listening: connections are refused
}

}  // namespace vorn::test
