// Where each environment's services are: WSAA's loginCms, the padron service, and the
// destination a login ticket request names.
#ifndef VORN_SOAP_ENDPOINTS_H_
#define VORN_SOAP_ENDPOINTS_H_

#include <string>

#include "common/run_parameters.h"

namespace vorn {

struct Settings;

// The paths of the services on their hosts.
inline constexpr char kWsaaPath[] = "/ws/services/LoginCms";
inline constexpr char kPadronPath[] = "/sr-padron/webservices/personaServiceA5";

struct Endpoints {
  std::string wsaa_url;
  std::string padron_url;
  std::string wsaa_destination;
};

// From the host settings of the environment.
Endpoints EndpointsFor(Environment environment, const Settings& settings);

}  // namespace vorn

#endif  // VORN_SOAP_ENDPOINTS_H_
