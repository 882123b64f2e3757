// The HTTP client of the program: libcurl over OpenSSL, with the TLS, proxy, time and size
// settings.
#ifndef VORN_SOAP_HTTP_CLIENT_CURL_H_
#define VORN_SOAP_HTTP_CLIENT_CURL_H_

#include <memory>

#include "platform/http_client.h"

namespace vorn {

struct Settings;

// REQUIRES: settings outlives the client.
std::unique_ptr<HttpClient> MakeCurlHttpClient(const Settings& settings);

}  // namespace vorn

#endif  // VORN_SOAP_HTTP_CLIENT_CURL_H_
