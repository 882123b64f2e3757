// The HTTP client over libcurl (OpenSSL flavour): one easy handle per exchange unless the
// connection is kept, peer and host verification always on, nothing sent that the caller did not ask for beyond what
// HTTP itself needs.
#include "soap/http_client_curl.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/handle.h"
#include "common/openssl_handles.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/files.h"
#include "soap/curl_probe.h"
#include "soap/http_system.h"
#include "soap/socket_input.h"

namespace vorn {
namespace {

using CurlPtr = Handle<CURL, curl_easy_cleanup>;
using SlistPtr = Handle<curl_slist, curl_slist_free_all>;

constexpr long kDefaultConnectTimeoutS = 30;
constexpr long kDefaultTimeoutS = 120;

// Once per process, before the first handle; thread-safe through the static's initialisation.
bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CurlPtr NewHandle() { return CurlPtr(CurlReady() ? curl_easy_init() : nullptr); }

bool HasHeader(const HttpExchange& exchange, const char* name) {
  return std::any_of(exchange.headers.begin(), exchange.headers.end(),
                     [name](const auto& header) { return EqualIgnoringAsciiCase(header.first, name); });
}

// The caller's headers in order, then "Name:" lines, which tell libcurl to leave out a header it
// would otherwise add of its own accord. Empty when memory runs out.
SlistPtr HeaderList(const HttpExchange& exchange, bool has_body) {
  SlistPtr list;
  bool complete = true;
  auto add = [&list, &complete](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) {
      complete = false;
      return;
    }
    (void)list.release();  // grown is the same list, or its first node when it was empty
    list.reset(grown);
  };
  for (const auto& [name, value] : exchange.headers) {
    // "Name:" would delete the header; "Name;" is libcurl's way to send it with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  for (const char* unwanted : {"Accept", "Expect"}) {
    if (!HasHeader(exchange, unwanted)) add(std::string(unwanted) + ":");
  }
  if (has_body && !HasHeader(exchange, "Content-Type")) add("Content-Type:");
  if (!complete) list.reset();
  return list;
}

// Certificates of the ca_file setting, read before the transfer so that a bad file is reported
// like the other connection failures.
struct ExtraCas {
  std::vector<X509Ptr> certs;
};

bool LoadExtraCas(const std::string& file, ExtraCas& cas) {
  const std::string pem = ReadFileBytes(file);
  if (pem.empty()) return false;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) cas.certs.emplace_back(cert);
  ERR_clear_error();  // the end of the file shows up as an error on the queue
  return !cas.certs.empty();
}

struct ContextSetup {
  const ExtraCas* cas = nullptr;
  HttpProbe* probe = nullptr;
};

// The setting's certificates go into the very store that libcurl fills with the system bundle
// (libcurl 7.88 fills it after this call, later versions before), so both are trusted.
// CURLOPT_CAINFO would replace the system bundle instead.
CURLcode SetUpContext(CURL*, void* ssl_ctx, void* user) {
  const auto* setup = static_cast<const ContextSetup*>(user);
  SSL_CTX* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  for (const X509Ptr& cert : setup->cas->certs) {
    if (!X509_STORE_add_cert(store, cert.get())) return CURLE_SSL_CACERT_BADFILE;
  }
  if (setup->probe && !WatchHandshake(ctx, *setup->probe)) return CURLE_SSL_CONNECT_ERROR;
  return CURLE_OK;
}

// libcurl's default trust is the system bundle file plus the hashed directory of the same
// certificates. Loading the file parses every certificate in it (well over a hundred) before the
// first byte is sent, most of a run's work; the directory alone gives OpenSSL the same trust and
// reads only the issuer a chain needs. So the file is left out when the directory is there.
bool SystemCaDirectoryPresent(CURL* curl) {
  static const bool present = [curl] {
    char* path = nullptr;
    struct stat st {};
    return curl_easy_getinfo(curl, CURLINFO_CAPATH, &path) == CURLE_OK && path && ::stat(path, &st) == 0 &&
           S_ISDIR(st.st_mode);
  }();
  return present;
}

struct Download {
  CURL* curl = nullptr;
  std::string* body = nullptr;
  std::uint64_t limit = 0;
  bool too_large = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t n = size * count;
  if (download->body->size() + n > download->limit) {
    download->too_large = true;
    return 0;  // anything short of n aborts the transfer
  }
  if (download->body->empty()) {
    // One allocation of the announced size instead of repeated doubling of a large answer.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(download->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && static_cast<std::uint64_t>(announced) <= download->limit) {
      download->body->reserve(static_cast<std::size_t>(announced));
    }
  }
  download->body->append(data, n);
  return n;
}

long Milliseconds(long given_ms, long setting_s, long default_s) {
  if (given_ms > 0) return given_ms;
  return (setting_s > 0 ? setting_s : default_s) * 1000;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The phase a libcurl failure happened in. libcurl tells a timeout's phase only in its message.
HttpFailure PhaseOf(CURLcode code, const std::string& text, long status) {
  switch (code) {
    case CURLE_FAILED_INIT: return HttpFailure::kUnavailable;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpFailure::kSetup;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return HttpFailure::kResolve;
    case CURLE_COULDNT_CONNECT: return HttpFailure::kConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return HttpFailure::kTls;
    case CURLE_OPERATION_TIMEDOUT:
      if (StartsWith(text, "Resolving timed out")) return HttpFailure::kResolve;
      if (StartsWith(text, "Connection timed out") || StartsWith(text, "Failed to connect")) {
        return HttpFailure::kConnect;
      }
      return HttpFailure::kTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return HttpFailure::kNoAnswer;
    case CURLE_RECV_ERROR: return status == 0 ? HttpFailure::kNoAnswer : HttpFailure::kOther;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::kTooLarge;
    default: return HttpFailure::kOther;
  }
}

HttpOutcome Failure(CURLcode code, std::string text, long status = 0) {
  HttpOutcome outcome;
  outcome.failure = PhaseOf(code, text, status);
  outcome.code = code;
  outcome.detail = std::move(text);
  outcome.status = status;
  return outcome;
}

// Watches the connections of a handle that serves one exchange after another. HTTP/1.1 answers
// come in the order of their requests, so a byte that waits on a reused connection before the
// request goes out belongs to no request of ours: a response sent twice or too early, a server
// out of step. libcurl 7.88 takes a readable socket for a live one and would read those bytes as
// the request's answer, and every later answer would come one request late. The watch stops such
// an exchange before its request is sent, so that the client can send it on a new connection.
// The bytes may wait in the socket, or in OpenSSL's buffer when they came in the record that ended
// the last answer (libcurl reads no further than the announced length).
struct ConnectionWatch {
  CURL* curl = nullptr;
  // The TLS object of the connection last used, only ever compared: libcurl may free it between
  // exchanges. A connection is reused when its TLS object is the same.
  const SSL* last_tls = nullptr;
  // The socket of the connection that the last exchange left in the cache: libcurl tells it
  // between exchanges, not during one.
  curl_socket_t kept_socket = CURL_SOCKET_BAD;
  bool unasked_bytes = false;  // the exchange was stopped before its request went out
};

// Called once the connection is set up or taken from the cache, before the request goes out.
// libcurl shows a connection's TLS object only while the connection is in use, as here.
int WatchConnection(void* user, char*, char*, int, int) {
  auto* watch = static_cast<ConnectionWatch*>(user);
  curl_tlssessioninfo* tls = nullptr;
  SSL* ssl = nullptr;
  if (curl_easy_getinfo(watch->curl, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
      tls->backend == CURLSSLBACKEND_OPENSSL) {
    ssl = static_cast<SSL*>(tls->internals);
  }
  const bool reused = ssl && ssl == watch->last_tls;
  watch->last_tls = ssl;
  if (!reused) return CURL_PREREQFUNC_OK;  // a new connection has had no answer yet
  const bool quiet =
      !SSL_has_pending(ssl) && watch->kept_socket != CURL_SOCKET_BAD && !SocketHasInput(watch->kept_socket);
  if (quiet) return CURL_PREREQFUNC_OK;
  watch->unasked_bytes = true;
  return CURL_PREREQFUNC_ABORT;
}

// Leaves the handle as new, so that nothing of one exchange (error buffer, header list) is
// referenced after it ends.
class ResetOnExit {
 public:
  explicit ResetOnExit(CURL* curl) : curl_(curl) {}
  ~ResetOnExit() { curl_easy_reset(curl_); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  CURL* curl_;
};

// watch: set when the handle's connection may serve again.
HttpOutcome Perform(CURL* curl, const Settings& settings, const HttpExchange& exchange, ConnectionWatch* watch) {
  ExtraCas cas;
  if (!settings.ca_file.empty() && !LoadExtraCas(settings.ca_file, cas)) {
    return Failure(CURLE_SSL_CACERT_BADFILE, "no certificate can be read from the CA file " + settings.ca_file);
  }
  const bool has_body = exchange.method != "GET" && exchange.method != "HEAD";
  SlistPtr headers = HeaderList(exchange, has_body);
  if (!headers) return Failure(CURLE_OUT_OF_MEMORY, "the header list cannot be built");

  HttpOutcome outcome;
  Download download{curl, &outcome.body, static_cast<std::uint64_t>(std::max<std::int64_t>(settings.max_answer, 0))};
  char error[CURL_ERROR_SIZE] = {};
  ResetOnExit reset(curl);
  CURLcode setup = CURLE_OK;
  auto set = [curl, &setup](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_URL, exchange.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (SystemCaDirectoryPresent(curl)) set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  // The cipher setting may lower OpenSSL's security level far enough to allow TLS 1.0 and 1.1
  // again (level 0); the protocol floor holds whatever it says, towards a proxy too.
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!settings.tls_ciphers.empty()) set(CURLOPT_SSL_CIPHER_LIST, settings.tls_ciphers.c_str());
  ContextSetup context{&cas, exchange.probe ? &outcome.probe : nullptr};
  if (!cas.certs.empty() || exchange.probe) {
    set(CURLOPT_SSL_CTX_FUNCTION, &SetUpContext);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&context));
  }
  if (exchange.probe && setup == CURLE_OK) setup = ArmProbe(curl, outcome.probe);
  if (watch) {
    set(CURLOPT_PREREQFUNCTION, &WatchConnection);
    set(CURLOPT_PREREQDATA, static_cast<void*>(watch));
  }
  if (!settings.proxy.empty()) set(CURLOPT_PROXY, settings.proxy.c_str());
  if (setup == CURLE_OK) setup = ApplySystemTrustAndProxy(curl, exchange.url, !settings.proxy.empty());
  set(CURLOPT_CONNECTTIMEOUT_MS,
      Milliseconds(exchange.connect_timeout_ms, settings.connect_timeout, kDefaultConnectTimeoutS));
  set(CURLOPT_TIMEOUT_MS, Milliseconds(exchange.timeout_ms, settings.timeout, kDefaultTimeoutS));
  if (exchange.idle_timeout_ms > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, (exchange.idle_timeout_ms + 999) / 1000);
  }
  if (download.limit > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download.limit));
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&download));
  if (exchange.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (exchange.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    if (exchange.method != "POST") set(CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
    set(CURLOPT_POSTFIELDS, exchange.body.data());
  }
  if (setup != CURLE_OK) return Failure(setup, curl_easy_strerror(setup));

  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
  if (exchange.probe) FinishProbe(curl, outcome.probe);
  if (rc != CURLE_OK) {
    std::string text = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    const bool too_large = download.too_large || rc == CURLE_FILESIZE_EXCEEDED;
    if (too_large) {
      text = "the answer is larger than the max_answer setting (" + std::to_string(download.limit) + " bytes)";
    }
    HttpOutcome failed = Failure(rc, std::move(text), outcome.status);
    if (too_large) failed.failure = HttpFailure::kTooLarge;
    failed.probe = std::move(outcome.probe);
    return failed;
  }
  const char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    outcome.content_type = content_type;
  }
  return outcome;
}

// libcurl keeps open connections with the easy handle: while the client keeps its connection,
// the handle of one exchange is kept for the next.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(const Settings& settings) : settings_(settings) {}

  HttpOutcome Exchange(const HttpExchange& exchange) override {
    const bool fresh = !kept_;
    CurlPtr curl = fresh ? NewHandle() : std::move(kept_);
    HttpOutcome outcome = PerformOn(curl, exchange, fresh);
    if (watch_.unasked_bytes) {
      // The connection failed, not the exchange: its request never went out. It goes now on a
      // new connection; the old one closes with its handle.
      curl = NewHandle();
      outcome = PerformOn(curl, exchange, true);
    }
    if (keep_ && curl) kept_ = std::move(curl);
    return outcome;
  }

  void KeepConnection(bool keep) override {
    keep_ = keep;
    if (!keep) kept_.reset();
  }

 private:
  HttpOutcome PerformOn(const CurlPtr& curl, const HttpExchange& exchange, bool fresh) {
    watch_.unasked_bytes = false;
    if (!curl) return Failure(CURLE_FAILED_INIT, "libcurl cannot be initialised");
    watch_.curl = curl.get();
    // A new handle has no connection to reuse, whatever address its TLS object may get.
    if (fresh) watch_.last_tls = nullptr;
    watch_.kept_socket = CURL_SOCKET_BAD;
    if (!fresh && curl_easy_getinfo(curl.get(), CURLINFO_ACTIVESOCKET, &watch_.kept_socket) != CURLE_OK) {
      watch_.kept_socket = CURL_SOCKET_BAD;
    }
    return Perform(curl.get(), settings_, exchange, keep_ ? &watch_ : nullptr);
  }

  const Settings& settings_;
  bool keep_ = false;
  CurlPtr kept_;
  ConnectionWatch watch_;  // of the handle that serves exchanges one after another
};

}  // namespace

std::unique_ptr<HttpClient> MakeCurlHttpClient(const Settings& settings) {
  return std::make_unique<CurlHttpClient>(settings);
}

}  // namespace vorn
