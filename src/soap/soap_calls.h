// The two SOAP exchanges with AFIP: loginCms to WSAA and the business call (getPersona).
#ifndef VORN_SOAP_SOAP_CALLS_H_
#define VORN_SOAP_SOAP_CALLS_H_

#include <optional>
#include <string>

#include "common/fault.h"

namespace vorn {

struct Run;

// What the single query shows, in a box with no title, when the business call's answer is empty
// or blank.
inline constexpr char kEmptyPadronAnswer[] = "Error;Respuesta VACIA";

// What a call brought: the answer, or the transport failure that kept it away.
struct SoapReply {
  std::string answer;
  // Set when no answer came: the transport's code and text, the operation naming the call. A
  // single query ends with it as an unexpected fault; a list run reports it for the CUITs asked.
  std::optional<Fault> failure;
  // The answer is empty or blank; telling the user is the caller's (a box, or a line for each
  // CUIT the request asked for).
  bool empty = false;
  // No request could be made at all (no HTTP client could be set up); failure says why. The
  // caller ends the run after its box (RunReport::EndAfterBox).
  bool no_request = false;
  // The answer in its own characters (UTF-8, see AnswerToUtf8), before the narrowing; only when
  // the call asked for it.
  std::string original{};
};

// The loginCms request body: eight lines ending in CR LF, cms_base64 inserted as it is.
std::string LoginCmsEnvelope(const std::string& cms_base64);

// Posts the loginCms envelope around cms_base64 to url; the answer has its entities undone and
// adjacent tags split onto lines.
SoapReply CallLoginCms(const Run& run, const std::string& url, const std::string& cms_base64);

// Posts envelope to url; soap_action "" means "NONE". The answer has adjacent tags split onto
// lines (entities kept); the answer as it came goes to the debug files first (rawresponse.txt).
SoapReply CallPadron(const Run& run, const std::string& url, const std::string& envelope,
                     const std::string& soap_action = "");

// The same, keeping the answer's own characters in the reply (original) as well.
SoapReply CallPadronKeepingOriginal(const Run& run, const std::string& url, const std::string& envelope);

}  // namespace vorn

#endif  // VORN_SOAP_SOAP_CALLS_H_
