// The TLS protocol floor of the libcurl client: 1.2 and later only, whatever the cipher setting.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

#include "common/settings.h"
#include "soap/http_client_curl.h"
#include "support/tls_test_server.h"

namespace vorn {
namespace {

using test::HttpAnswer;
using test::TestTlsCerts;
using test::TlsTestServer;

TEST(TlsFloorTest, OlderProtocolsAreRefusedEvenAtSecurityLevelZero) {
  const struct {
    int version;
    const char* ciphers;
    bool connects;
  } kCases[] = {
      {TLS1_VERSION, "DEFAULT@SECLEVEL=0", false},  {TLS1_1_VERSION, "DEFAULT@SECLEVEL=0", false},
      {TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},   {TLS1_1_VERSION, "DEFAULT@SECLEVEL=1", false},
      {TLS1_2_VERSION, "DEFAULT@SECLEVEL=0", true}, {TLS1_2_VERSION, "DEFAULT@SECLEVEL=1", true},
      {TLS1_3_VERSION, "DEFAULT@SECLEVEL=0", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.ciphers);
    TlsTestServer server(TestTlsCerts().server_cert, TestTlsCerts().server_key, c.version);
    server.SetReply({HttpAnswer("<ok/>")});
    Settings settings;
    settings.ca_file = TestTlsCerts().ca;
    settings.tls_ciphers = c.ciphers;
    settings.connect_timeout = 5;
    settings.timeout = 10;
    HttpExchange exchange;
    exchange.url = server.Url();
    const HttpOutcome outcome = MakeCurlHttpClient(settings)->Exchange(exchange);
    EXPECT_EQ(outcome.ok(), c.connects) << outcome.detail;
    // A failed outcome alone could also mean an error after the request went out; an empty
    // last_request shows that nothing reached the server.
    EXPECT_EQ(server.last_request().empty(), !c.connects);
    if (c.connects) {
      EXPECT_EQ(outcome.body, "<ok/>");
    }
  }
}

}  // namespace
}  // namespace vorn
