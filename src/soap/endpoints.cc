#include "soap/endpoints.h"

#include "common/settings.h"

namespace vorn {

Endpoints EndpointsFor(Environment environment, const Settings& settings) {
  // Production's loginCms address keeps the "?WSDL" it has always been called with.
  if (environment == Environment::kProduction) {
    return {"https://" + settings.wsaa_host_prod + kWsaaPath + "?WSDL",
            "https://" + settings.padron_host_prod + kPadronPath, "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
  }
  return {"https://" + settings.wsaa_host_homo + kWsaaPath, "https://" + settings.padron_host_homo + kPadronPath,
          "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
}

}  // namespace vorn
