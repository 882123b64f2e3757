// The WSDL that WSAA serves to a GET of its endpoint.
#ifndef VORN_SIM_WSDL_H_
#define VORN_SIM_WSDL_H_

namespace vorn::sim {

// The homologation WSAA's description of loginCms, byte for byte as AFIP served it.
const char* LoginCmsWsdl();

}  // namespace vorn::sim

#endif  // VORN_SIM_WSDL_H_
