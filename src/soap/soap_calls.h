// The two SOAP exchanges with AFIP: loginCms to WSAA and the business call (getPersona).
#ifndef VORN_SOAP_SOAP_CALLS_H_
#define VORN_SOAP_SOAP_CALLS_H_

#include <string>

namespace vorn {

struct RunContext;

// The loginCms request body: eight lines ending in CR LF, cms_base64 inserted as it is.
std::string LoginCmsEnvelope(const std::string& cms_base64);

// Posts the loginCms envelope around cms_base64 to CWSAAURL; returns the answer with its entities
// undone and adjacent tags split onto lines. A request object that cannot be created shows its box
// and throws EndRun{1}; a transport failure raises a FaultError.
std::string LLAMARALWSAA(RunContext& ctx, const std::string& cms_base64);

// Posts envelope to CWSNEGURL; soap_action "" means "NONE". Returns the answer with adjacent tags
// split onto lines (entities kept); in debug mode the answer as it came is first appended to
// rawresponse.txt in the current folder. Failures as for LLAMARALWSAA.
std::string LLAMARALWSNEG(RunContext& ctx, const std::string& envelope, const std::string& operation,
                          const std::string& soap_action = "");

}  // namespace vorn

#endif  // VORN_SOAP_SOAP_CALLS_H_
