// The form a host setting must have: it is put between "https://" and the path of every request,
// so anything more than a host and a port would change what is asked, or whom.
#ifndef VORN_APP_HOST_SETTING_H_
#define VORN_APP_HOST_SETTING_H_

#include <string_view>

namespace vorn {

// Whether text is a host name (labels of letters, digits and hyphens joined by dots), an IPv4
// address or a bracketed IPv6 address, with an optional ":port" from 1 to 65535, and nothing else:
// no scheme, no user or password, no path, query or fragment.
bool IsHostSetting(std::string_view text);

}  // namespace vorn

#endif  // VORN_APP_HOST_SETTING_H_
