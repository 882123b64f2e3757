#include "soap/soap_calls.h"

#include <string>
#include <utility>
#include <vector>

#include "common/answer_charset.h"
#include "common/codepage.h"
#include "common/fault.h"
#include "common/text.h"
#include "platform/http_client.h"
#include "report/run.h"

namespace vorn {
namespace {

constexpr const char* kContentType = "text/xml;charset=UTF-8";

// Texts go out widened from code page 437 to UTF-8, as the original request object sent them;
// the answer comes back narrowed (common/codepage.h). A transport failure names the call.
SoapReply Post(const Run& run, const char* call, const std::string& url,
               const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
               bool keep_original = false) {
  HttpExchange exchange;
  exchange.method = "POST";
  exchange.url = Cp437ToUtf8(url);
  for (const auto& [name, value] : headers) exchange.headers.emplace_back(Cp437ToUtf8(name), Cp437ToUtf8(value));
  exchange.body = Cp437ToUtf8(body);
  HttpOutcome outcome = run.http().Exchange(exchange);
  exchange = HttpExchange();  // the widened copy of a large envelope goes before the answer is read
  if (outcome.failure == HttpFailure::kUnavailable) {
    SoapReply reply{{}, Fault{"HTTP", outcome.code, std::move(outcome.detail), call}};
    reply.no_request = true;
    return reply;
  }
  if (!outcome.ok()) {
    return {{}, Fault{"HTTP", outcome.code, std::move(outcome.detail), std::string(call) + ": POST " + url}};
  }
  SoapReply reply{NarrowAnswer(outcome.body, outcome.content_type), std::nullopt};
  if (keep_original) reply.original = AnswerToUtf8(outcome.body, outcome.content_type);
  return reply;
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

// The text is laid out as the lines it makes.
// clang-format off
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
// clang-format on

SoapReply CallLoginCms(const Run& run, const std::string& url, const std::string& cms_base64) {
  SoapReply reply = Post(run, "LLAMARALWSAA", url, {{"SOAPAction", "None"}, {"Content-Type", kContentType}},
                         LoginCmsEnvelope(cms_base64));
  if (reply.failure) return reply;
  std::string& answer = reply.answer;
  reply.empty = IsBlank(answer);
  if (!reply.empty) {
    // The ticket travels escaped inside loginCmsReturn; undoing one level makes it elements.
    // "&amp;" goes last so that a doubly escaped character keeps one level.
    static constexpr std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"},
    };
    for (const auto& [entity, character] : kEntities) answer = ReplaceAll(answer, entity, character);
  }
  answer = SplitAdjacentTags(std::move(answer));
  return reply;
}

namespace {

SoapReply PostToPadron(const Run& run, const std::string& url, const std::string& envelope,
                       const std::string& soap_action, bool keep_original) {
  const std::string action = soap_action.empty() ? "NONE" : soap_action;
  SoapReply reply = Post(run, "LLAMARALWSNEG", url,
                         {{"SOAPAction", action}, {"Content-Type", kContentType}, {"Connection", "Keep-Alive"}},
                         envelope, keep_original);
  if (reply.failure) return reply;
  reply.empty = IsBlank(reply.answer);
  run.debug_files().AppendRawAnswer(reply.answer);
  reply.answer = SplitAdjacentTags(std::move(reply.answer));
  return reply;
}

}  // namespace

SoapReply CallPadron(const Run& run, const std::string& url, const std::string& envelope,
                     const std::string& soap_action) {
  return PostToPadron(run, url, envelope, soap_action, false);
}

SoapReply CallPadronKeepingOriginal(const Run& run, const std::string& url, const std::string& envelope) {
  return PostToPadron(run, url, envelope, "", true);
}

}  // namespace vorn
