#include "soap/curl_probe.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/openssl_handles.h"
#include "common/text.h"

namespace vorn {
namespace {

void NotePeer(HttpProbe& probe, X509* cert) {
  if (!cert) return;
  probe.peer_subject = NameText(X509_get_subject_name(cert));
  probe.peer_issuer = NameText(X509_get_issuer_name(cert));
  probe.peer_not_after = EpochSeconds(X509_get0_notAfter(cert));
}

// The probe of the exchange a TLS context belongs to: libcurl makes one context per connection.
int ProbeIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Sees the handshake from inside: the session when it completes, and the certificate the
// server presented when this side refuses it (OpenSSL then keeps it only in the peer chain).
void NoteHandshake(const SSL* ssl, int where, int value) {
  auto* probe = static_cast<HttpProbe*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ProbeIndex()));
  if (!probe) return;
  if (where & SSL_CB_HANDSHAKE_START) probe->connected = true;
  if (where & SSL_CB_HANDSHAKE_DONE) {
    probe->secured = true;
    probe->protocol = SSL_get_version(ssl);
    probe->cipher = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
    NotePeer(*probe, SSL_get0_peer_certificate(ssl));
  } else if ((where & SSL_CB_WRITE_ALERT) && probe->protocol.empty()) {
    probe->alert = SSL_alert_desc_string_long(value);
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    if (chain && sk_X509_num(chain) > 0) NotePeer(*probe, sk_X509_value(chain, 0));
  }
}

// Called once a socket exists for an address the name gave, before it connects.
int NoteResolved(void* user, curl_socket_t, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<HttpProbe*>(user)->resolved = true;
  return CURL_SOCKOPT_OK;
}

// Keeps the Date header of a probing exchange.
std::size_t KeepDate(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t n = size * count;
  std::string_view line(data, n);
  constexpr std::string_view kName = "date:";
  if (line.size() > kName.size() && EqualIgnoringAsciiCase(line.substr(0, kName.size()), kName)) {
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    *static_cast<std::string*>(user) = std::string(value);
  }
  return n;
}

}  // namespace

void FinishProbe(CURL* curl, HttpProbe& probe) {
  probe.attempted = true;
  char* address = nullptr;
  if (probe.connected && curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address) {
    probe.address = address;
  }
  if (!probe.date.empty()) {
    const time_t seconds = curl_getdate(probe.date.c_str(), nullptr);
    probe.date_seconds = seconds < 0 ? -1 : static_cast<std::int64_t>(seconds);
  }
}

bool WatchHandshake(SSL_CTX* ctx, HttpProbe& probe) {
  if (ProbeIndex() < 0 || !SSL_CTX_set_ex_data(ctx, ProbeIndex(), &probe)) return false;
  SSL_CTX_set_info_callback(ctx, &NoteHandshake);
  return true;
}

CURLcode ArmProbe(CURL* curl, HttpProbe& probe) {
  // The connection closes inside the transfer, so the handshake watcher never sees the probe
  // after this exchange has returned it.
  for (const CURLcode rc : {curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L),
                            curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &NoteResolved),
                            curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, static_cast<void*>(&probe)),
                            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &KeepDate),
                            curl_easy_setopt(curl, CURLOPT_HEADERDATA, static_cast<void*>(&probe.date))}) {
    if (rc != CURLE_OK) return rc;
  }
  return CURLE_OK;
}

}  // namespace vorn
