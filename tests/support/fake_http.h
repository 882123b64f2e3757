// A scripted stand-in for the HTTP client: it records every request and answers from a list of
// replies given in advance, or from a responder that sees the request. Requests are recorded, and
// replies given, as the program's 8-bit texts: the fake undoes the widening of the SOAP calls and
// sends its replies as UTF-8.
#ifndef VORN_TESTS_SUPPORT_FAKE_HTTP_H_
#define VORN_TESTS_SUPPORT_FAKE_HTTP_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http_client.h"

namespace vorn::test {

struct RecordedRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they were set
  std::string body;
};

class FakeHttp final : public HttpClient {
 public:
  using Responder = std::function<std::string(const RecordedRequest&)>;

  // Replies are used one per exchange, in the order given. When none is left the fallback responder
  // answers; without one, the answer is empty.
  FakeHttp& Reply(std::string body);
  FakeHttp& ReplyWith(Responder responder);
  // An outcome given whole, its body as raw bytes (a PDF, an error page, a status of its own).
  FakeHttp& ReplyOutcome(HttpOutcome outcome);
  // The next exchange fails in the transport (phase, code, text).
  FakeHttp& FailSend(long code = 7, std::string text = "Couldn't connect to server",
                     HttpFailure failure = HttpFailure::kConnect);
  void set_fallback(Responder responder) { fallback_ = std::move(responder); }
  // While set, no request can be made at all.
  void set_create_fails(bool fails) { create_fails_ = fails; }

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  // Requests whose URL contains part.
  std::size_t CountTo(std::string_view part) const;

  HttpOutcome Exchange(const HttpExchange& exchange) override;

 private:
  struct Step {
    Responder responder;  // empty: fail the exchange
    long code = 0;
    std::string text;
    HttpFailure failure = HttpFailure::kOther;
    std::optional<HttpOutcome> outcome;  // given whole
  };

  std::deque<Step> script_;
  Responder fallback_;
  bool create_fails_ = false;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_FAKE_HTTP_H_
