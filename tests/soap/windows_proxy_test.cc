/*
 * Runs WindowsProxyFor over a table of proxy settings, exception lists, schemes and hosts, and
 * compares the proxy URL it returns. An empty result means a direct connection.
 */
#include "soap/windows_proxy.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(WindowsProxyTest, PicksTheEntryForTheSchemeUnlessTheHostIsAnException) {
  struct Case {
    const char* proxy;
    const char* bypass;
    const char* scheme;
    const char* host;
    const char* expected;
  } cases[] = {
      {"", "", "https", "wsaa.afip.gov.ar", ""},
      {"proxy.local:8080", "", "https", "wsaa.afip.gov.ar", "http://proxy.local:8080"},
      {"http=p1:80;https=p2:443", "", "https", "wsaa.afip.gov.ar", "http://p2:443"},
      {"HTTPS=p2:443 http=p1:80", "", "https", "wsaa.afip.gov.ar", "http://p2:443"},
      {"http=p1:80;ftp=p3:21", "", "https", "wsaa.afip.gov.ar", ""},  // none for https: direct
      {"https=http://p2:3128", "", "https", "wsaa.afip.gov.ar", "http://p2:3128"},
      {"p:8080", "*.afip.gov.ar;10.*", "https", "wsaa.afip.gov.ar", ""},
      {"p:8080", "*.AFIP.gov.ar", "https", "wsaa.afip.gov.ar", ""},
      {"p:8080", "*.afip.gob.ar", "https", "wsaa.afip.gov.ar", "http://p:8080"},
      {"p:8080", "10.*", "https", "10.1.2.3", ""},
      {"p:8080", "<local>", "https", "intranet", ""},
      {"p:8080", "<local>", "https", "aws.afip.gov.ar", "http://p:8080"},
      {"p:8080", "https://aws.afip.gov.ar", "https", "aws.afip.gov.ar", ""},
      {"p:8080", "*", "https", "aws.afip.gov.ar", ""},
      {"p:8080", "aws.afip.gov.a", "https", "aws.afip.gov.ar", "http://p:8080"},  // whole names only
  };
  for (const Case& c : cases) {
    // Expected values are string literals, so the result has to compare by content, as a
    // std::string does.
    EXPECT_EQ(WindowsProxyFor(c.proxy, c.bypass, c.scheme, c.host), c.expected)
        << c.proxy << " | " << c.bypass << " | " << c.host;
  }
}

}  // namespace
}  // namespace vorn
