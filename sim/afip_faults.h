// SOAP faults in the shapes AFIP's two stacks send them: WSAA (Apache Axis 1, codes in the
// Axis namespace, an exception name and host name in the detail) and the padron service
// (Apache CXF, "soap:Server" and a plain fault string). Both come with HTTP status 500.
#ifndef VORN_SIM_AFIP_FAULTS_H_
#define VORN_SIM_AFIP_FAULTS_H_

#include <string_view>

#include "sim/answer.h"

namespace vorn::sim {

enum class SoapVersion { k11, k12 };

inline constexpr const char* kSoap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// A WSAA fault. code is written as given (e.g. "ns1:cms.bad", "soapenv:Server.userException");
// a code with the prefix ns1 gets the Axis namespace declared on faultcode. login_fault adds
// the exceptionName of WSAA's own refusals.
Answer WsaaFault(SoapVersion version, std::string_view code, std::string_view text, std::string_view hostname,
                 bool login_fault = true);

// A padron fault: faultcode "soap:Server" (or code), fault string escaped as CXF does.
// validation_detail adds the SRValidationException detail of refused credentials.
Answer PadronFault(std::string_view text, bool validation_detail = false, std::string_view code = "soap:Server");

// CXF escapes only what it must in text: & and <.
std::string CxfEscape(std::string_view text);

}  // namespace vorn::sim

#endif  // VORN_SIM_AFIP_FAULTS_H_
