#include "soap/http_system.h"

namespace vorn {

// libcurl's own defaults are the system's here: the distribution's CA bundle, and the proxy of
// the usual environment variables.
CURLcode ApplySystemTrustAndProxy(CURL*, const std::string&, bool) { return CURLE_OK; }

}  // namespace vorn
