#include "soap/http_system.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/handle.h"
#include "common/text.h"
#include "platform/text_win32.h"
#include "soap/windows_proxy.h"

namespace vorn {
namespace {

using GlobalText = Handle<wchar_t, ::GlobalFree>;

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  Handle<char, curl_free> owned(text);
  return text;
}

std::string Narrow(const wchar_t* text) { return text ? AnsiFromWide(text) : std::string(); }

// libcurl reads these itself and, as on other systems, they come before anything else. Like
// libcurl, the upper-case HTTP_PROXY is not one of them (a web server's CGI sets it).
bool ProxyInEnvironment(const std::string& scheme) {
  const std::string lower = scheme + "_proxy";
  const std::string upper = UpperAscii(lower);
  const char* names[] = {lower.c_str(), upper == "HTTP_PROXY" ? "" : upper.c_str(), "all_proxy", "ALL_PROXY"};
  for (const char* name : names) {
    const char* value = *name ? std::getenv(name) : nullptr;
    if (value && *value) return true;
  }
  return false;
}

// The proxy that the user's Internet settings give for the URL, as the system's own HTTP
// request object would use it: a proxy configuration script when one is named, else the fixed
// proxy and its exceptions. Automatic detection (WPAD) is left out: when nothing answers it, the
// search takes seconds, on every run.
std::string UserProxyFor(const std::string& url, const std::string& scheme, const std::string& host) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  GlobalText auto_config(config.lpszAutoConfigUrl), fixed(config.lpszProxy), bypass(config.lpszProxyBypass);
  if (auto_config) {
    Handle<void, ::WinHttpCloseHandle> session(
        ::WinHttpOpen(L"vornpadron", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = auto_config.get();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (session && ::WinHttpGetProxyForUrl(session.get(), WideFromAnsi(url).c_str(), &options, &info)) {
      GlobalText proxy(info.lpszProxy), exceptions(info.lpszProxyBypass);
      if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {};
      return WindowsProxyFor(Narrow(proxy.get()), Narrow(exceptions.get()), scheme, host);
    }
    // A script that cannot be read or run: the fixed settings, as if there were none.
  }
  return WindowsProxyFor(Narrow(fixed.get()), Narrow(bypass.get()), scheme, host);
}

}  // namespace

CURLcode ApplySystemTrustAndProxy(CURL* curl, const std::string& url, bool proxy_given) {
  // This libcurl has no CA bundle of its own: the Windows ROOT store is copied into OpenSSL's.
  CURLcode rc = curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (rc == CURLE_OK) rc = curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (rc != CURLE_OK || proxy_given) return rc;

  Handle<CURLU, curl_url_cleanup> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return CURLE_OK;
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  const std::string host = UrlPart(parsed.get(), CURLUPART_HOST);
  if (ProxyInEnvironment(scheme)) return CURLE_OK;
  const std::string proxy = UserProxyFor(url, scheme, host);
  if (!proxy.empty()) rc = curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  return rc;
}

}  // namespace vorn
