#include "soap/soap_calls.h"

#include <memory>
#include <string>
#include <utility>

#include "common/fault.h"
#include "common/files.h"
#include "common/run_context.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "soap/http_client.h"

namespace vorn {
namespace {

constexpr const char* kContentType = "text/xml;charset=UTF-8";

std::unique_ptr<HttpRequest> CreateOrEndRun(RunContext& ctx, const char* failure_text) {
  std::unique_ptr<HttpRequest> request = ctx.http().Create();
  if (!request) {
    ctx.dialogs().MSGBOX(failure_text, "");
    throw EndRun{1};
  }
  return request;
}

// A transport failure keeps libcurl's code and text; the operation also names the call.
void SendNamed(HttpRequest& request, const std::string& body, const char* call) {
  try {
    request.Send(body);
  } catch (const FaultError& error) {
    Fault fault = error.fault();
    fault.operation = std::string(call) + ": " + fault.operation;
    RaiseFault(std::move(fault));
  }
}

// Every "><" becomes ">" CR LF "<". Sized in advance: answers may be tens of megabytes, and a
// growing copy would briefly hold three of them.
std::string SplitAdjacentTags(std::string answer) {
  std::size_t pairs = 0;
  for (std::size_t at = answer.find("><"); at != std::string::npos; at = answer.find("><", at + 2)) ++pairs;
  if (pairs == 0) return answer;
  std::string out;
  out.reserve(answer.size() + 2 * pairs);
  std::size_t from = 0;
  for (std::size_t at = answer.find("><"); at != std::string::npos; at = answer.find("><", at + 2)) {
    out.append(answer, from, at + 1 - from);
    out += "\r\n";
    from = at + 1;
  }
  out.append(answer, from, std::string::npos);
  return out;
}

}  // namespace

std::string LoginCmsEnvelope(const std::string& cms_base64) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
         "<soap:Body>\r\n"
         "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n"
         "    <in0>" +
         cms_base64 +
         "</in0>\r\n"
         "    </loginCms>\r\n"
         "</soap:Body>\r\n"
         "</soap:Envelope>\r\n";
}

std::string LLAMARALWSAA(RunContext& ctx, const std::string& cms_base64) {
  std::unique_ptr<HttpRequest> request =
      CreateOrEndRun(ctx, "NO se Pudo Crear el Objeto oWSAA;se Cancela el Programa");
  const std::string envelope = LoginCmsEnvelope(cms_base64);
  request->Open("POST", ctx.CWSAAURL);
  request->SetRequestHeader("SOAPAction", "None");
  request->SetRequestHeader("Content-Type", kContentType);
  SendNamed(*request, envelope, "LLAMARALWSAA");
  std::string answer = request->ResponseText();
  request.reset();  // the raw answer goes before the rewriting makes copies

  if (IsBlank(answer)) {
    ctx.dialogs().MSGBOX("Error;Respuesta esta VACIA", "");
  } else {
    // The ticket travels escaped inside loginCmsReturn; undoing one level makes it elements.
    // "&amp;" goes last so that a doubly escaped character keeps one level.
    static constexpr std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"},
    };
    for (const auto& [entity, character] : kEntities) answer = ReplaceAll(answer, entity, character);
  }
  return SplitAdjacentTags(std::move(answer));
}

std::string LLAMARALWSNEG(RunContext& ctx, const std::string& envelope, const std::string& operation,
                          const std::string& soap_action) {
  (void)operation;  // callers name the operation; the exchange does not depend on it
  const std::string action = soap_action.empty() ? "NONE" : soap_action;
  std::unique_ptr<HttpRequest> request =
      CreateOrEndRun(ctx, "NO se Pudo Crear el Objeto oWSFE;se Cancela el Programa");
  request->Open("POST", ctx.CWSNEGURL);
  request->SetRequestHeader("SOAPAction", action);
  request->SetRequestHeader("Content-Type", kContentType);
  request->SetRequestHeader("Connection", "Keep-Alive");
  SendNamed(*request, envelope, "LLAMARALWSNEG");
  while (request->ReadyState() != 4) request->WaitForResponse(120);
  std::string answer = request->ResponseText();
  request.reset();

  if (IsBlank(answer)) ctx.dialogs().MSGBOX("Error;Respuesta VACIA", "");
  if (ctx.LDEBUG) WRITEFILE("rawresponse.txt", answer);
  return SplitAdjacentTags(std::move(answer));
}

}  // namespace vorn
