#include "soap/soap_calls.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "platform/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "platform/dialogs_script.h"
#include "soap/http_client.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Recorded {
  std::string method, url;
  Headers headers;
  std::string body;
};

// Request objects that record what they were given and answer from a list; a failing send raises
// the fault the libcurl object would.
class FakeHttp final : public HttpFactory {
 public:
  void Reply(std::string answer) { answers_.push_back(std::move(answer)); }
  void FailSend(long code, std::string text) { failure_ = Fault{false, "HTTP", code, std::move(text), ""}; }
  void set_create_fails(bool fails) { create_fails_ = fails; }
  const std::vector<Recorded>& requests() const { return requests_; }

  std::unique_ptr<HttpRequest> Create() override {
    if (create_fails_) return nullptr;
    return std::make_unique<Request>(*this);
  }

 private:
  class Request final : public HttpRequest {
   public:
    explicit Request(FakeHttp& owner) : owner_(owner) {}
    void Open(const std::string& method, const std::string& url) override { sent_ = {method, url, {}, {}}; }
    void SetRequestHeader(const std::string& name, const std::string& value) override {
      sent_.headers.emplace_back(name, value);
    }
    void Send(const std::string& body) override {
      sent_.body = body;
      owner_.requests_.push_back(sent_);
      if (!owner_.failure_.subsystem.empty()) {
        Fault fault = owner_.failure_;
        fault.operation = sent_.method + " " + sent_.url;
        RaiseFault(fault);
      }
      answer_ = owner_.answers_.front();
      owner_.answers_.pop_front();
      state_ = 4;
    }
    int ReadyState() const override { return state_; }
    void WaitForResponse(int) override {}
    std::string ResponseText() const override { return answer_; }

   private:
    FakeHttp& owner_;
    Recorded sent_;
    std::string answer_;
    int state_ = 1;
  };

  std::deque<std::string> answers_;
  Fault failure_;
  bool create_fails_ = false;
  std::vector<Recorded> requests_;
};

constexpr char kWsaaUrl[] = "https://wsaa.afip.gov.ar/ws/services/LoginCms?WSDL";
constexpr char kPadronUrl[] = "https://aws.afip.gov.ar/sr-padron/webservices/personaServiceA5";

class SoapCallsTest : public ::testing::Test {
 protected:
  SoapCallsTest() : dialogs_("", "") {
    ctx_.CVERSION = "VORNPADRON 2.0 20200922";
    ctx_.CWSAAURL = kWsaaUrl;
    ctx_.CWSNEGURL = kPadronUrl;
    ctx_.services = {&dialogs_, nullptr, &http_, &settings_};
  }

  std::string Wsaa(std::string answer) {
    http_.Reply(std::move(answer));
    return CallLoginCms(ctx_, "MIIB");
  }
  std::string Neg(std::string answer) {
    http_.Reply(std::move(answer));
    return CallPadron(ctx_, "<e/>", "CONSULTARCUIT");
  }

  Settings settings_;
  ScriptDialogs dialogs_;
  FakeHttp http_;
  RunContext ctx_;
};

TEST_F(SoapCallsTest, LoginCmsPostsItsEnvelopeToTheWsaaUrlAsItStands) {
  Wsaa("<r/>");
  ASSERT_EQ(http_.requests().size(), 1u);
  const Recorded& sent = http_.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, kWsaaUrl);
  EXPECT_EQ(sent.headers, (Headers{{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}}));
  EXPECT_EQ(sent.body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
            "<soap:Body>\r\n"
            "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n"
            "    <in0>MIIB</in0>\r\n"
            "    </loginCms>\r\n"
            "</soap:Body>\r\n"
            "</soap:Envelope>\r\n");
}

TEST_F(SoapCallsTest, BusinessCallSendsTheEnvelopeUnchangedWithItsAction) {
  const std::pair<const char*, const char*> actions[] = {{"", "NONE"}, {"urn:getPersona", "urn:getPersona"}};
  for (const auto& [given, sent_action] : actions) {
    http_.Reply("<r/>");
    CallPadron(ctx_, "<soapenv:Envelope>\xA4</soapenv:Envelope>", "CONSULTARCUIT", given);
    const Recorded& sent = http_.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, kPadronUrl);
    EXPECT_EQ(sent.headers, (Headers{{"SOAPAction", sent_action},
                                     {"Content-Type", "text/xml;charset=UTF-8"},
                                     {"Connection", "Keep-Alive"}}));
    EXPECT_EQ(sent.body, "<soapenv:Envelope>\xA4</soapenv:Envelope>");
  }
}

TEST_F(SoapCallsTest, LoginAnswerLosesOneLevelOfEscapingAndTagPairsAreSplit) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a>it&apos;s &quot;x&quot;</a>", "<a>it's \"x\"</a>"},
      {"<a>&amp;lt;b&amp;gt; &amp;amp;</a>", "<a>&lt;b&gt; &amp;</a>"},
      {"<a>&#233;&#x41;&nbsp;</a>", "<a>&#233;&#x41;&nbsp;</a>"},
      {"&lt;a&gt;&lt;b&gt;", "<a>\r\n<b>"},
      {"<a><b/><c/></a>", "<a>\r\n<b/>\r\n<c/>\r\n</a>"},
      {"<a>x><y</a>", "<a>x>\r\n<y</a>"},
  };
  for (const auto& [answer, result] : cases) EXPECT_EQ(Wsaa(answer), result) << answer;
  EXPECT_EQ(dialogs_.transcript(), "");
}

TEST_F(SoapCallsTest, RealLoginAnswerCarriesTheTicketAsElements) {
  const std::string result = Wsaa(test::AfipFixture("wsaa_loginCms_response_homo_2018.xml"));
  EXPECT_NE(result.find("<loginCmsReturn>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<loginTicketResponse version=\"1\">\n"),
            std::string::npos);
  EXPECT_NE(result.find("<uniqueId>1861493915</uniqueId>"), std::string::npos);
  EXPECT_EQ(result.find("&lt;"), std::string::npos);
  EXPECT_EQ(result.find("><"), std::string::npos);
}

TEST_F(SoapCallsTest, BusinessAnswerKeepsItsEntities) {
  EXPECT_EQ(Neg("<a>&amp;&lt;</a><b/>"), "<a>&amp;&lt;</a>\r\n<b/>");
  EXPECT_EQ(dialogs_.transcript(), "");
}

TEST_F(SoapCallsTest, BlankAnswerShowsTheBoxAndComesBackUnchanged) {
  for (const std::string answer : {"", "\r\n", " \t\r\n "}) {
    EXPECT_EQ(Wsaa(answer), answer);
    EXPECT_EQ(Neg(answer), answer);
  }
  const std::string both = "info\t\tError;Respuesta esta VACIA\ninfo\t\tError;Respuesta VACIA\n";
  EXPECT_EQ(dialogs_.transcript(), both + both + both);
}

TEST_F(SoapCallsTest, DebugModeCollectsRawBusinessAnswers) {
  test::TempDir dir;
  Neg("<not-debug/>");
  ctx_.LDEBUG = true;
  Wsaa("<wsaa/>");
  EXPECT_EQ(Neg("<a><b/></a>"), "<a>\r\n<b/>\r\n</a>");
  Neg("");
  Neg("<c/>");
  EXPECT_EQ(test::Slurp("rawresponse.txt"), "<a><b/></a>\r\n\r\n<c/>\r\n");
}

TEST_F(SoapCallsTest, RequestObjectThatCannotBeCreatedEndsTheRun) {
  http_.set_create_fails(true);
  struct Case {
    std::string (*call)(RunContext&);
    const char* box;
  };
  const Case cases[] = {
      {[](RunContext& ctx) { return CallLoginCms(ctx, "MIIB"); },
       "info\t\tNO se Pudo Crear el Objeto oWSAA;se Cancela el Programa\n"},
      {[](RunContext& ctx) { return CallPadron(ctx, "<e/>", "CONSULTARCUIT"); },
       "info\t\tNO se Pudo Crear el Objeto oWSFE;se Cancela el Programa\n"},
  };
  for (const Case& c : cases) {
    const std::string before = dialogs_.transcript();
    try {
      c.call(ctx_);
      ADD_FAILURE() << "the run went on";
    } catch (const EndRun& end) {
      EXPECT_EQ(end.status, 1);
    }
    EXPECT_EQ(dialogs_.transcript().substr(before.size()), c.box);
  }
  EXPECT_TRUE(http_.requests().empty());
}

TEST_F(SoapCallsTest, TransportFaultNamesTheCallAndLeavesNoTrace) {
  test::TempDir dir;
  ctx_.LDEBUG = true;
  http_.FailSend(7, "Failed to connect to aws.afip.gov.ar port 443");
  try {
    CallPadron(ctx_, "<e/>", "CONSULTARCUIT");
    ADD_FAILURE() << "no fault";
  } catch (const FaultError& error) {
    EXPECT_EQ(error.fault().subsystem, "HTTP");
    EXPECT_EQ(error.fault().code, 7);
    EXPECT_EQ(error.fault().description, "Failed to connect to aws.afip.gov.ar port 443");
    EXPECT_EQ(error.fault().operation, std::string("LLAMARALWSNEG: POST ") + kPadronUrl);
  }
  EXPECT_EQ(dialogs_.transcript(), "");
  EXPECT_FALSE(FileExists("rawresponse.txt"));
}

}  // namespace
}  // namespace vorn
