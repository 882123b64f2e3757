#include "app/settings_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace vorn {
namespace {

EnvironmentLookup Env(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto it = shared->find(name);
    return it == shared->end() ? nullptr : it->second.c_str();
  };
}

TEST(SettingsTest, DefaultsWithoutFileOrEnvironment) {
  LoadedSettings loaded = ParseSettings("", "", Env({}));
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(loaded.settings.wsaa_host_homo, "wsaahomo.afip.gov.ar");
  EXPECT_EQ(loaded.settings.padron_host_prod, "aws.afip.gov.ar");
  EXPECT_EQ(loaded.settings.constancia_host, "soa.afip.gob.ar");
  EXPECT_EQ(loaded.settings.service, "");  // unset: both ids of the padron service are tried
  EXPECT_EQ(loaded.settings.timezone, "America/Argentina/Buenos_Aires");
  EXPECT_EQ(loaded.settings.tls_ciphers, "DEFAULT@SECLEVEL=1");
  EXPECT_EQ(loaded.settings.connect_timeout, 30);
  EXPECT_EQ(loaded.settings.timeout, 120);
  EXPECT_EQ(loaded.settings.max_answer, 33554432);
  EXPECT_EQ(loaded.settings.ui, "auto");
}

TEST(SettingsTest, FileLinesThenEnvironmentOverrides) {
  const std::string ini =
      "# comment\r\n"
      "; another\r\n"
      "  wsaa_host_homo = 127.0.0.1:8443  \r\n"
      "timeout=5\r\n"
      "unknown_key=whatever\r\n"
      "no equals sign\r\n"
      "ui=script\n";
  LoadedSettings loaded = ParseSettings(ini, "vornpadron.ini", Env({{"VORNPADRON_TIMEOUT", "7"}, {"VORNPADRON_CA_FILE", "/x/ca.pem"}}));
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(loaded.settings.wsaa_host_homo, "127.0.0.1:8443");
  EXPECT_EQ(loaded.settings.timeout, 7);
  EXPECT_EQ(loaded.settings.ca_file, "/x/ca.pem");
  EXPECT_EQ(loaded.settings.ui, "script");
}

TEST(SettingsTest, BadValuesAreReportedAndKeepTheirDefaults) {
  struct Case {
    const char* ini;
    const char* error;
  } cases[] = {
      {"timeout=abc", "CONFIGURACION INVALIDA EN f.ini: timeout=abc"},
      {"connect_timeout=-3", "CONFIGURACION INVALIDA EN f.ini: connect_timeout=-3"},
      {"max_answer=99999999999999999999999", "CONFIGURACION INVALIDA EN f.ini: max_answer=99999999999999999999999"},
      {"timeout=10s", "CONFIGURACION INVALIDA EN f.ini: timeout=10s"},
      {"ui=fancy", "CONFIGURACION INVALIDA: ui=fancy"},
      // Seconds that fit the setting but not the milliseconds they become.
      {"timeout=18446744073709552", "CONFIGURACION INVALIDA EN f.ini: timeout=18446744073709552"},
      {"connect_timeout=9223372036854775807", "CONFIGURACION INVALIDA EN f.ini: connect_timeout=9223372036854775807"},
      // The represented CUIT names the ticket file and goes into the request.
      {"cuit_representada=2012345678", "CONFIGURACION INVALIDA EN f.ini: cuit_representada=2012345678"},
      {"cuit_representada=../../20123456786", "CONFIGURACION INVALIDA EN f.ini: cuit_representada=../../20123456786"},
  };
  for (const Case& c : cases) {
    LoadedSettings loaded = ParseSettings(c.ini, "f.ini", Env({}));
    ASSERT_EQ(loaded.errors.size(), 1u) << c.ini;
    EXPECT_EQ(loaded.errors[0], c.error);
    EXPECT_EQ(loaded.settings.timeout, 120);
    EXPECT_EQ(loaded.settings.ui, "auto");
  }
}

TEST(SettingsTest, RepresentedCuitIsKeptAsItsDigits) {
  EXPECT_EQ(ParseSettings("cuit_representada=20-12345678-6", "f.ini", Env({})).settings.cuit_representada,
            "20123456786");
  LoadedSettings empty = ParseSettings("cuit_representada=", "f.ini", Env({}));
  EXPECT_TRUE(empty.errors.empty());
  EXPECT_EQ(empty.settings.cuit_representada, "");
}

TEST(SettingsTest, TimeoutsStopWhereTheirMillisecondsWouldOverflow) {
  const std::int64_t largest = std::numeric_limits<long>::max() / 1000;
  LoadedSettings fits = ParseSettings("timeout=" + std::to_string(largest), "f.ini", Env({}));
  EXPECT_TRUE(fits.errors.empty());
  EXPECT_EQ(fits.settings.timeout, largest);
  LoadedSettings over = ParseSettings("timeout=" + std::to_string(largest + 1), "f.ini", Env({}));
  EXPECT_EQ(over.errors.size(), 1u);
  EXPECT_EQ(over.settings.timeout, 120);
  // max_answer is a byte count that is never multiplied: any positive 64-bit value is taken.
  EXPECT_EQ(ParseSettings("max_answer=9223372036854775807", "f.ini", Env({})).settings.max_answer,
            std::numeric_limits<std::int64_t>::max());
}

TEST(SettingsTest, FirstExistingFileWinsAndOddBytesDoNotHurt) {
  test::TempDir dir;
  test::Spit("second.ini", "service=ws_sr_constancia_inscripcion\n");
  test::Spit("odd.ini", std::string("\xff\xfe\x00=\x01\n", 6) + std::string(100000, 'x') + "\nproxy=\x80\x81\n");
  const LoadedSettings second = LoadSettings({"missing.ini", "second.ini"}, Env({}));
  EXPECT_EQ(second.settings.service, "ws_sr_constancia_inscripcion");
  EXPECT_EQ(second.source, "second.ini");
  EXPECT_EQ(LoadSettings({"missing.ini"}, Env({})).source, "");
  LoadedSettings odd = LoadSettings({"odd.ini"}, Env({}));
  EXPECT_TRUE(odd.errors.empty());
  EXPECT_EQ(odd.settings.proxy, "\x80\x81");
}

}  // namespace
}  // namespace vorn
