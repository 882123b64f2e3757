#include "support/fake_http.h"

#include "common/fault.h"

namespace vorn::testing {

class FakeRequest final : public HttpRequest {
 public:
  explicit FakeRequest(FakeHttp* owner) : owner_(owner) {}

  void Open(const std::string& method, const std::string& url) override {
    request_.method = method;
    request_.url = url;
  }
  void SetRequestHeader(const std::string& name, const std::string& value) override {
    request_.headers.emplace_back(name, value);
  }
  void Send(const std::string& body) override {
    request_.body = body;
    owner_->requests_.push_back(request_);
    answer_ = owner_->Answer(request_);
    complete_ = true;
  }
  int ReadyState() const override { return complete_ ? 4 : 1; }
  void WaitForResponse(int) override {}
  std::string ResponseText() const override { return answer_; }

 private:
  FakeHttp* owner_;
  RecordedRequest request_;
  std::string answer_;
  bool complete_ = false;
};

FakeHttp& FakeHttp::Reply(std::string body) {
  return ReplyWith([body = std::move(body)](const RecordedRequest&) { return body; });
}

FakeHttp& FakeHttp::ReplyWith(Responder responder) {
  script_.push_back({std::move(responder), 0, {}});
  return *this;
}

FakeHttp& FakeHttp::FailSend(long code, std::string text) {
  script_.push_back({nullptr, code, std::move(text)});
  return *this;
}

std::size_t FakeHttp::CountTo(std::string_view part) const {
  std::size_t count = 0;
  for (const RecordedRequest& request : requests_)
    if (request.url.find(part) != std::string::npos) ++count;
  return count;
}

std::unique_ptr<HttpRequest> FakeHttp::Create() {
  if (create_fails_) return nullptr;
  return std::make_unique<FakeRequest>(this);
}

std::string FakeHttp::Answer(const RecordedRequest& request) {
  if (script_.empty()) return fallback_ ? fallback_(request) : std::string();
  Step step = std::move(script_.front());
  script_.pop_front();
  if (!step.responder) {
    RaiseFault(Fault{false, "HTTP", step.code, step.text, request.url});
  }
  return step.responder(request);
}

}  // namespace vorn::testing
