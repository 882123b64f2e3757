#include "soap/endpoints.h"

#include "common/settings.h"

namespace vorn {

Endpoints EndpointsFor(Environment environment, const Settings& settings) {
  // Production's loginCms address keeps the "?WSDL" it has always been called with.
  if (environment == Environment::kProduction) {
    return {"https://" + settings.wsaa_host_prod + "/ws/services/LoginCms?WSDL",
            "https://" + settings.padron_host_prod + "/sr-padron/webservices/personaServiceA5",
            "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
  }
  return {"https://" + settings.wsaa_host_homo + "/ws/services/LoginCms",
          "https://" + settings.padron_host_homo + "/sr-padron/webservices/personaServiceA5",
          "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
}

}  // namespace vorn
