/*
 * Each setup call queues one step, and Exchange takes one step off the front per request. A step
 * is a whole outcome, a responder or, with neither, a transport failure. The request is recorded
 * before its step is looked at, so failed sends show up in requests() too.
 */
#include "support/fake_http.h"

#include "common/answer_charset.h"
#include "common/codepage.h"

namespace vorn::test {
namespace {

// The program's 8-bit text back from the UTF-8 the SOAP calls send.
std::string Narrowed(const std::string& utf8) { return NarrowAnswer(utf8, "text/plain; charset=utf-8"); }

}  // namespace

FakeHttp& FakeHttp::Reply(std::string body) {
  return ReplyWith([body = std::move(body)](const RecordedRequest&) { return body; });
}

FakeHttp& FakeHttp::ReplyWith(Responder responder) {
  script_.push_back({std::move(responder), 0, {}, HttpFailure::kOther, std::nullopt});
  return *this;
}

FakeHttp& FakeHttp::ReplyOutcome(HttpOutcome outcome) {
  script_.push_back({nullptr, 0, {}, HttpFailure::kNone, std::move(outcome)});
  return *this;
}

FakeHttp& FakeHttp::FailSend(long code, std::string text, HttpFailure failure) {
  script_.push_back({nullptr, code, std::move(text), failure, std::nullopt});
  return *this;
}

std::size_t FakeHttp::CountTo(std::string_view part) const {
  std::size_t count = 0;
  for (const RecordedRequest& request : requests_)
    if (request.url.find(part) != std::string::npos) ++count;
  return count;
}

HttpOutcome FakeHttp::Exchange(const HttpExchange& exchange) {
  HttpOutcome outcome;
  // Returns before anything is recorded or taken from the script, so queued replies are still
  // there once the flag is cleared.
  if (create_fails_) {
    outcome.failure = HttpFailure::kUnavailable;
    outcome.code = 2;
    outcome.detail = "libcurl cannot be initialised";
    return outcome;
  }
  RecordedRequest request{exchange.method, Narrowed(exchange.url), {}, Narrowed(exchange.body)};
  for (const auto& [name, value] : exchange.headers) request.headers.emplace_back(Narrowed(name), Narrowed(value));
  requests_.push_back(request);
  Step step;
  if (!script_.empty()) {
    step = std::move(script_.front());
    script_.pop_front();
  } else {
    step.responder = fallback_ ? fallback_ : [](const RecordedRequest&) { return std::string(); };
  }
  // Must come before the responder test: a whole outcome has no responder and would otherwise be
  // returned as an empty one. Its body also skips the code page conversion below.
  if (step.outcome) return std::move(*step.outcome);
  if (!step.responder) {
    outcome.failure = step.failure;
    outcome.code = step.code;
    outcome.detail = step.text;
    return outcome;
  }
  outcome.status = 200;
  outcome.content_type = "text/xml; charset=utf-8";
  outcome.body = Cp437ToUtf8(step.responder(request));
  return outcome;
}

}  // namespace vorn::test
