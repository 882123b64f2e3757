// What a probing exchange (HttpExchange::probe, the diagnosis's) sees of its connection through
// libcurl: how far it got, the TLS session and the server's certificate, the Date header.
#ifndef VORN_SOAP_CURL_PROBE_H_
#define VORN_SOAP_CURL_PROBE_H_

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "platform/http_client.h"

namespace vorn {

// Sets curl up to note the probe's findings during the transfer.
CURLcode ArmProbe(CURL* curl, HttpProbe& probe);

// Watches the handshakes of a TLS context that libcurl made for the transfer. False when it
// cannot.
bool WatchHandshake(SSL_CTX* ctx, HttpProbe& probe);

// What only the finished transfer tells: the address connected to, the Date header read.
void FinishProbe(CURL* curl, HttpProbe& probe);

}  // namespace vorn

#endif  // VORN_SOAP_CURL_PROBE_H_
