// Reading the proxy settings of a Windows user for one URL: the list and the exceptions as the
// system stores them. Pure text rules: built and tested on every platform.
#ifndef VORN_SOAP_WINDOWS_PROXY_H_
#define VORN_SOAP_WINDOWS_PROXY_H_

#include <string>
#include <string_view>

namespace vorn {

// The proxy for a URL of scheme and host, as a libcurl proxy URL ("http://host:port"); empty
// to go direct. proxy_list: "host:port" for every scheme, or "scheme=host:port" entries, separated
// by ";" or blanks (the first that applies wins). bypass_list: exceptions separated by ";" or
// blanks, "*" matching any run of characters, "<local>" matching every name without a dot.
std::string WindowsProxyFor(std::string_view proxy_list, std::string_view bypass_list, std::string_view scheme,
                            std::string_view host);

}  // namespace vorn

#endif  // VORN_SOAP_WINDOWS_PROXY_H_
