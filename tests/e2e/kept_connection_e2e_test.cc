// A list run keeps its connection to the padron service from one request to the next. A server
// that sends a response nobody asked for after an answer must not have it taken for the answer to
// the next request: the connection that carries it is given up, and the next request goes out on
// a new one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// A padron service over HTTPS on 127.0.0.1 that keeps every connection open for further requests
// and answers each getPersona with the record of the CUIT asked. After the answer of request
// number extra_after (1-based, counted over all connections) it also sends an error page that no
// request asked for: in the same TLS write as the answer, or in a write of its own right after it.
class ChattyPadron {
 public:
  enum class Extra { kSameWrite, kOwnWrite };

  ChattyPadron(Extra extra, int extra_after) : extra_(extra), extra_after_(extra_after) {
    std::signal(SIGPIPE, SIG_IGN);
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_.get(), GetDemoCerts().server_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_.get(), GetDemoCerts().server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("chatty padron: cannot load the demo server certificate");
    }
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("chatty padron: pipe failed");
    stop_read_ = fds[0];
    stop_write_ = fds[1];
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("chatty padron: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~ChattyPadron() {
    const char stop = 1;
    (void)!::write(stop_write_, &stop, 1);
    acceptor_.join();
    for (std::thread& connection : connection_threads_) connection.join();
    for (int fd : {listener_, stop_read_, stop_write_}) ::close(fd);
  }

  ChattyPadron(const ChattyPadron&) = delete;
  ChattyPadron& operator=(const ChattyPadron&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };
  struct CtxDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
  };

  // False when the server stops.
  bool WaitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
  }

  void Accept() {
    while (WaitReadable(listener_)) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      connection_threads_.emplace_back([this, client] { Serve(client); });
    }
  }

  // The record of the CUIT asked: AFIP's own answer for another taxpayer, renamed, and padded to
  // several TLS records (a list's answer is larger still), so that an extra response in the same
  // write comes in the record that ends the answer, after the client's first read.
  static std::string AnswerFor(const std::string& request) {
    const size_t begin = request.find("<idPersona>");
    const size_t end = request.find("</idPersona>");
    const std::string cuit = begin == std::string::npos || end == std::string::npos
                                 ? std::string()
                                 : request.substr(begin + 11, end - begin - 11);
    const std::string body =
        ReplaceAll(ReplaceAll(AfipFixture("padron_a5_getPersona_fisica_monotributo_homo.xml"), "20221124643", cuit),
                   "<soap:Body>", "<soap:Body>" + std::string(40000, ' '));
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  static std::string ErrorPage() {
    const std::string body = "<html><body>Error 500: nadie pregunto</body></html>";
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void Serve(int client) {
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(ctx_.get()));
    SSL_set_fd(ssl.get(), client);
    if (SSL_accept(ssl.get()) == 1) {
      std::string pending;
      for (;;) {
        // One request: the head, then as many body bytes as it announces.
        size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos ||
               pending.size() < head_end + 4 + ContentLength(pending.substr(0, head_end))) {
          char buffer[16384];
          if (SSL_pending(ssl.get()) == 0 && !WaitReadable(client)) break;
          const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
          if (n <= 0) break;
          pending.append(buffer, static_cast<size_t>(n));
        }
        if (head_end == std::string::npos) break;
        const size_t size = head_end + 4 + ContentLength(pending.substr(0, head_end));
        if (pending.size() < size) break;
        const std::string request = pending.substr(0, size);
        pending.erase(0, size);
        const bool chatty = ++requests_ == extra_after_;
        std::vector<std::string> writes = {AnswerFor(request)};
        if (chatty && extra_ == Extra::kSameWrite) writes[0] += ErrorPage();
        if (chatty && extra_ == Extra::kOwnWrite) writes.push_back(ErrorPage());
        for (const std::string& bytes : writes) SSL_write(ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
      }
      SSL_shutdown(ssl.get());
    }
    ERR_clear_error();
    ::close(client);
  }

  static size_t ContentLength(const std::string& head) {
    std::string lower;
    for (char c : head) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  const Extra extra_;
  const int extra_after_;
  std::unique_ptr<SSL_CTX, CtxDeleter> ctx_;
  int listener_ = -1, stop_read_ = -1, stop_write_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0}, requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> connection_threads_;  // touched by the acceptor only, joined after it
};

TEST(KeptConnectionEndToEnd, AResponseThatNobodyAskedForEndsItsConnection) {
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
  if (!e2e::Sim().ok()) GTEST_SKIP() << e2e::Sim().error();
  const std::vector<std::string> cuits = {"20111111112", "20222222223", "20333333334", "27555555550"};
  const struct {
    const char* what;
    ChattyPadron::Extra extra;
  } kCases[] = {{"in the answer's own write", ChattyPadron::Extra::kSameWrite},
                {"in a write of its own", ChattyPadron::Extra::kOwnWrite}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(e2e::Sim().Reset());
    TempDir work(false);
    Spit(work.file("certif.pfx"), Slurp(GetDemoCerts().user_nopass_pfx));
    ::mkdir(work.file("out").c_str(), 0755);
    std::string list;
    for (const std::string& cuit : cuits) list += cuit + "\n";
    Spit(work.file("lista.txt"), list);
    ChattyPadron padron(c.extra, 1);
    // With a ticket of padron A5, each CUIT is asked with a getPersona of its own, one after the
    // other on the kept connection.
    const ProgramRun run = RunProgram(
        {"0,,certif.pfx,S,N,N,@lista.txt,,out"}, work.path(),
        Override(e2e::Sim().ProgramEnvironment(),
                 {{"VORNPADRON_SERVICE", "ws_sr_padron_a5"}, {"VORNPADRON_PADRON_HOST_HOMO", padron.host()}}));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, "");
    EXPECT_EQ(Slurp(work.file("out/vorncuiterro.txt")), "");
    std::vector<std::string> asked;
    for (const std::string& record : e2e::Lines(Slurp(work.file("out/vorncuit.csv")))) {
      asked.push_back(record.substr(5, 11));  // "CUIT," and the CUIT
    }
    EXPECT_EQ(asked, cuits);
    EXPECT_EQ(padron.requests(), 4);
    // Only the connection that carried the extra response was given up.
    EXPECT_EQ(padron.connections(), 2);
  }
}

}  // namespace
}  // namespace vorn::test
