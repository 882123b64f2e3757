// What the operating system adds to every HTTP exchange: its trusted root certificates, and the
// user's proxy configuration when the proxy setting is empty.
#ifndef VORN_SOAP_HTTP_SYSTEM_H_
#define VORN_SOAP_HTTP_SYSTEM_H_

#include <curl/curl.h>

#include <string>

namespace vorn {

// Sets the system's trust and proxy options on a handle being prepared for url (UTF-8).
// proxy_given: the proxy setting is not empty and already set. CURLE_OK, or the first failure.
CURLcode ApplySystemTrustAndProxy(CURL* curl, const std::string& url, bool proxy_given);

}  // namespace vorn

#endif  // VORN_SOAP_HTTP_SYSTEM_H_
