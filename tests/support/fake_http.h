// A scripted stand-in for the HTTP request object: it records every request and answers from a
// list of replies given in advance, or from a responder that sees the request.
#ifndef VORN_TESTS_SUPPORT_FAKE_HTTP_H_
#define VORN_TESTS_SUPPORT_FAKE_HTTP_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "soap/http_client.h"

namespace vorn::testing {

struct RecordedRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they were set
  std::string body;
};

class FakeHttp final : public HttpFactory {
 public:
  using Responder = std::function<std::string(const RecordedRequest&)>;

  // Replies are used one per Send, in the order given. When none is left the fallback responder
  // answers; without one, the answer is empty.
  FakeHttp& Reply(std::string body);
  FakeHttp& ReplyWith(Responder responder);
  // The next Send raises the transport Fault that libcurl's failure would (code, text).
  FakeHttp& FailSend(long code = 7, std::string text = "Couldn't connect to server");
  void set_fallback(Responder responder) { fallback_ = std::move(responder); }
  // While set, Create() gives no request object.
  void set_create_fails(bool fails) { create_fails_ = fails; }

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  // Requests whose URL contains part.
  std::size_t CountTo(std::string_view part) const;

  std::unique_ptr<HttpRequest> Create() override;

 private:
  friend class FakeRequest;
  struct Step {
    Responder responder;  // empty: fail the send
    long code = 0;
    std::string text;
  };
  std::string Answer(const RecordedRequest& request);

  std::deque<Step> script_;
  Responder fallback_;
  bool create_fails_ = false;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_FAKE_HTTP_H_
