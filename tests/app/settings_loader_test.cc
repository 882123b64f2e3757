/*
 * Checks how settings text and environment variables become a Settings value and a list of error
 * messages. Most tests hand ParseSettings the text itself, the file name to quote in messages and
 * a lookup built by Env, so they touch neither files nor the process environment. Tests about the
 * search for a file and its encoding write small files and go through LoadSettings instead. In
 * both, a value starts at its default, is replaced by the file's line and then by a VORNPADRON_
 * variable, while a refused value yields one error and leaves the default.
 */
#include "app/settings_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "common/text.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// The lookup hands out pointers into the map's strings, so the lambda shares ownership of the map:
// the pointers stay valid while a copy of the lookup lives. An absent name gives nullptr, as
// getenv does, and that differs from a name set to an empty string, which gives a pointer to "".
EnvironmentLookup Env(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto it = shared->find(name);
    return it == shared->end() ? nullptr : it->second.c_str();
  };
}

// With no text, no file name and no variables, what remains is the built-in table. A change to a
// default must be made here and in the sample file checked further down.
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
  // The limit is in bytes: 32 * 1024 * 1024 = 33554432.
  EXPECT_EQ(loaded.settings.max_answer, 33554432);
  EXPECT_EQ(loaded.settings.ui, "auto");
}

TEST(SettingsTest, FileLinesThenEnvironmentOverrides) {
  // One text covers both comment marks, blanks around key and value, and CRLF as well as plain LF
  // line ends. None of these may end up in a stored value.
  const std::string ini =
      "# comment\r\n"
      "; another\r\n"
      "  wsaa_host_homo = 127.0.0.1:8443  \r\n"
      "timeout=5\r\n"
      "ui=script\n";
  // A variable's name is VORNPADRON_ plus the key in upper case. The file says timeout 5 and the
  // variable 7, so 7 must win; ui has no variable and keeps the file's value, and ca_file comes
  // from the variable alone.
  LoadedSettings loaded =
      ParseSettings(ini, "vornpadron.ini", Env({{"VORNPADRON_TIMEOUT", "7"}, {"VORNPADRON_CA_FILE", "/x/ca.pem"}}));
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(loaded.settings.wsaa_host_homo, "127.0.0.1:8443");
  EXPECT_EQ(loaded.settings.timeout, 7);
  EXPECT_EQ(loaded.settings.ca_file, "/x/ca.pem");
  EXPECT_EQ(loaded.settings.ui, "script");
}

// Each text holds one bad line and must give exactly one message. The message quotes the line with
// its outer blanks removed and its inner ones kept, so "  Timeout = 5 " is reported as "Timeout =
// 5"; it is refused because keys are matched in lower case. For the large timeout,
// 18446744073709552 * 1000 is 384 more than 2^64, so an unchecked 64-bit product would wrap round
// to a plausible 384 milliseconds.
TEST(SettingsTest, BadValuesAreReportedAndKeepTheirDefaults) {
  struct Case {
    const char* ini;
    // The whole message is compared. The one for ui names no file, unlike the others.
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
      // A key the program does not know, or a line without one, would leave a setting at its
      // default unnoticed.
      {"wsaa_hots_homo=127.0.0.1", "CONFIGURACION INVALIDA EN f.ini: wsaa_hots_homo=127.0.0.1"},
      {"  Timeout = 5 ", "CONFIGURACION INVALIDA EN f.ini: Timeout = 5"},
      {"timeout 5", "CONFIGURACION INVALIDA EN f.ini: timeout 5"},
      {"[vornpadron]", "CONFIGURACION INVALIDA EN f.ini: [vornpadron]"},
      // Only Argentina's zone gives the ticket request the times WSAA expects.
      {"timezone=UTC", "CONFIGURACION INVALIDA EN f.ini: timezone=UTC"},
      {"timezone=", "CONFIGURACION INVALIDA EN f.ini: timezone="},
      {"timezone=America/Sao_Paulo", "CONFIGURACION INVALIDA EN f.ini: timezone=America/Sao_Paulo"},
      {"timezone=America/Argentina/Nowhere", "CONFIGURACION INVALIDA EN f.ini: timezone=America/Argentina/Nowhere"},
      {"timezone=../../etc/passwd", "CONFIGURACION INVALIDA EN f.ini: timezone=../../etc/passwd"},
  };
  for (const Case& c : cases) {
    LoadedSettings loaded = ParseSettings(c.ini, "f.ini", Env({}));
    // ASSERT rather than EXPECT, because errors[0] below must not be read from an empty list.
    ASSERT_EQ(loaded.errors.size(), 1u) << c.ini;
    EXPECT_EQ(loaded.errors[0], c.error);
    EXPECT_EQ(loaded.settings.timeout, 120);
    EXPECT_EQ(loaded.settings.ui, "auto");
  }
}

// Separators are dropped before the value is stored, so later code sees digits alone. An empty
// value is allowed and means that no represented CUIT is set, whereas an empty timezone is an
// error.
TEST(SettingsTest, RepresentedCuitIsKeptAsItsDigits) {
  EXPECT_EQ(ParseSettings("cuit_representada=20-12345678-6", "f.ini", Env({})).settings.cuit_representada,
            "20123456786");
  LoadedSettings empty = ParseSettings("cuit_representada=", "f.ini", Env({}));
  EXPECT_TRUE(empty.errors.empty());
  EXPECT_EQ(empty.settings.cuit_representada, "");
}

TEST(SettingsTest, TimeoutsStopWhereTheirMillisecondsWouldOverflow) {
  // The bound follows the width of long. With 64 bits it is 9223372036854775807 / 1000 =
  // 9223372036854775, whose product with 1000 still fits; one second more gives
  // 9223372036854776000, which does not.
  const std::int64_t largest = std::numeric_limits<long>::max() / 1000;
  LoadedSettings fits = ParseSettings("timeout=" + std::to_string(largest), "f.ini", Env({}));
  EXPECT_TRUE(fits.errors.empty());
  EXPECT_EQ(fits.settings.timeout, largest);
  // One past the bound must be refused outright, not cut down to the largest value: the timeout
  // goes back to 120.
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
  // The explicit length 5 is needed because the literal contains a NUL; built from the pointer
  // alone, the string would end after its first byte. The text is then a line of control bytes, a
  // line of 100000 letters and a valid proxy line.
  test::Spit("odd.ini", std::string("\x01\x00=\x01\n", 5) + std::string(100000, 'x') + "\nproxy=\x80\x81\n");
  // Candidates are tried in order and a missing one is no error. The source field names the file
  // that was read and is empty when none existed.
  const LoadedSettings second = LoadSettings({"missing.ini", "second.ini"}, Env({}));
  EXPECT_EQ(second.settings.service, "ws_sr_constancia_inscripcion");
  EXPECT_EQ(second.source, "second.ini");
  EXPECT_EQ(LoadSettings({"missing.ini"}, Env({})).source, "");
  // A bad line does not stop the parser: the proxy setting after the two bad lines is still taken.
  LoadedSettings odd = LoadSettings({"odd.ini"}, Env({}));
  EXPECT_EQ(odd.errors.size(), 2u);           // the two lines without a known key
  EXPECT_EQ(odd.settings.proxy, "\x80\x81");  // not UTF-8: the bytes as they stand
}

// A host setting is a host and an optional port, nothing else: each host key takes and refuses the
// same values, from the file and from the environment alike.
TEST(SettingsTest, HostsAreAHostAndAnOptionalPortOnly) {
  const char* const keys[] = {"wsaa_host_prod", "wsaa_host_homo", "padron_host_prod", "padron_host_homo",
                              "constancia_host"};
  // Covers the edges of what is valid: ports 1 and 65535, a one-letter name, upper case, an inner
  // hyphen, and IPv6 addresses in brackets with a port or without, including the shortened, the
  // full eight-group and the IPv4-tailed forms.
  const char* const accepted[] = {"wsaa.afip.gov.ar",
                                  "awshomo.afip.gov.ar:443",
                                  "localhost",
                                  "LOCALHOST:8443",
                                  "x-1.example",
                                  "a",
                                  "127.0.0.1",
                                  "127.0.0.1:1",
                                  "10.0.0.255:65535",
                                  "[::1]",
                                  "[::1]:8443",
                                  "[2001:db8::a:1]:443",
                                  "[::ffff:127.0.0.1]",
                                  "[1:2:3:4:5:6:7:8]",
                                  "[::]"};
  // The refused values go by kind: empty; with a scheme, user, path, query or fragment; ports that
  // are empty, 0, above 65535, zero-padded or not numeric; names with blanks, underscores, empty
  // labels or a hyphen at a label's edge; dotted numbers that are not four plain octets up to 255;
  // IPv6 without both brackets, with two "::", a wrong number of groups, a zone or a group of five
  // digits; and bytes outside ASCII.
  const char* const refused[] = {"",
                                 "https://wsaa.afip.gov.ar",
                                 "http://127.0.0.1:8080",
                                 "user:secret@wsaa.afip.gov.ar",
                                 "user@127.0.0.1",
                                 "wsaa.afip.gov.ar/ws/services",
                                 "127.0.0.1:8443/",
                                 "wsaa.afip.gov.ar?x=1",
                                 "wsaa.afip.gov.ar#x",
                                 "wsaa.afip.gov.ar:",
                                 "wsaa.afip.gov.ar:0",
                                 "wsaa.afip.gov.ar:65536",
                                 "wsaa.afip.gov.ar:0443",
                                 "wsaa.afip.gov.ar:44a",
                                 "wsaa.afip.gov.ar:443:1",
                                 "wsaa afip",
                                 "wsaa_afip.gov.ar",
                                 "-wsaa.afip.gov.ar",
                                 "wsaa-.afip",
                                 "wsaa..afip",
                                 ".afip",
                                 "afip.",
                                 "256.0.0.1",
                                 "1.2.3",
                                 "1.2.3.4.5",
                                 "01.2.3.4",
                                 "::1",
                                 "[::1",
                                 "[::1]x",
                                 "[::1]:",
                                 "[::1]:70000",
                                 "[1::2::3]",
                                 "[1:2:3:4:5:6:7:8:9]",
                                 "[1:2:3:4:5:6:7]",
                                 "[fe80::1%eth0]",
                                 "[12345::1]",
                                 "[wsaa.afip.gov.ar]",
                                 "\xe1rbol.ar"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    for (const char* value : accepted) {
      const LoadedSettings loaded = ParseSettings(std::string(key) + "=" + value, "f.ini", Env({}));
      EXPECT_TRUE(loaded.errors.empty()) << value;
    }
    for (const char* value : refused) {
      const LoadedSettings from_file = ParseSettings(std::string(key) + "=" + value, "f.ini", Env({}));
      ASSERT_EQ(from_file.errors.size(), 1u) << value;
      EXPECT_EQ(from_file.errors[0], std::string("CONFIGURACION INVALIDA EN f.ini: ") + key + "=" + value);
      // For example wsaa_host_prod is read from VORNPADRON_WSAA_HOST_PROD. The message names the
      // variable as the source but still quotes the key in lower case.
      const std::string variable = "VORNPADRON_" + UpperAscii(key);
      // The list starts with an empty value, so this also shows that a variable set to nothing
      // counts as set and is refused, rather than being treated as absent.
      const LoadedSettings from_environment = ParseSettings("", "", Env({{variable, value}}));
      ASSERT_EQ(from_environment.errors.size(), 1u) << value;
      EXPECT_EQ(from_environment.errors[0], "CONFIGURACION INVALIDA EN " + variable + ": " + key + "=" + value);
    }
  }
  // A refused value leaves the default in place.
  EXPECT_EQ(ParseSettings("wsaa_host_homo=https://x", "f.ini", Env({})).settings.wsaa_host_homo,
            "wsaahomo.afip.gov.ar");
}

// The service id goes into the login ticket request: only the padron service's own ids.
TEST(SettingsTest, ServiceIsOneOfThePadronIds) {
  for (const char* value : {"", "ws_sr_padron_a5", "ws_sr_constancia_inscripcion"}) {
    const LoadedSettings loaded = ParseSettings(std::string("service=") + value, "f.ini", Env({}));
    EXPECT_TRUE(loaded.errors.empty()) << value;
    EXPECT_EQ(loaded.settings.service, value);
  }
  // The comparison is exact: a change of case, a trailing word, markup or one extra character
  // makes the id unknown.
  for (const char* value : {"ws_sr_padron_a13", "WS_SR_PADRON_A5", "ws_sr_padron_a5 x", "ws_sr_padron_a5</service>",
                            "wsfe", "ws_sr_constancia_inscripcion2"}) {
    const LoadedSettings loaded = ParseSettings(std::string("service=") + value, "f.ini", Env({}));
    ASSERT_EQ(loaded.errors.size(), 1u) << value;
    EXPECT_EQ(loaded.errors[0], std::string("CONFIGURACION INVALIDA EN f.ini: service=") + value);
    EXPECT_EQ(loaded.settings.service, "");
  }
}

// The same settings, however an editor saved them; text that is not UTF-8 is taken as it stands.
TEST(SettingsTest, FilesAreReadInTheEncodingTheirEditorSavedThem) {
  test::TempDir dir;
  // The second byte of "í" is written in octal because a hex escape has no length limit and would
  // swallow the "a" after it. An octal escape ends after three digits.
  const std::string lines = "proxy=http://prox\xC3\255a:8080\r\ntimeout=9\r\n";  // proxía in UTF-8
  // Builds the UTF-16 form of the text: the byte order mark, then two bytes for each character,
  // with the zero byte second in little endian and first in big endian.
  auto utf16 = [](const std::string& utf8, bool little) {
    // Every character here is below U+0100 except the two bytes of "í", which is U+00ED.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (size_t i = 0; i < utf8.size(); ++i) {
      char c = utf8[i];
      // Joins the two UTF-8 bytes into one character and steps over the second: 0xC0 | (0xAD &
      // 0x3F) = 0xED. The formula holds for the lead byte C3 only, so other accented letters in
      // the text may need more here.
      if (c == '\xC3') c = static_cast<char>(0xC0 | (utf8[++i] & 0x3F));
      // The braces build a string of exactly these two bytes, NUL included. With parentheses the
      // first argument would be taken as a repeat count.
      out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"utf8.ini", lines},
      {"utf8-mark.ini", "\xEF\xBB\xBF" + lines},
      {"utf16le.ini", utf16(lines, true)},
      {"utf16be.ini", utf16(lines, false)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    test::Spit(file.name, file.bytes);
    const LoadedSettings loaded = LoadSettings({file.name}, Env({}));
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
    EXPECT_EQ(loaded.settings.proxy,
              "http://prox\xC3\255a:8080");  // this system's file names are UTF-8
    EXPECT_EQ(loaded.settings.timeout, 9);
  }
  // A lone 0xED followed by "a" is not valid UTF-8, so the bytes must come through unconverted.
  test::Spit("latin1.ini", "proxy=http://prox\355a:8080\r\n");
  EXPECT_EQ(LoadSettings({"latin1.ini"}, Env({})).settings.proxy, "http://prox\355a:8080");
}

// A file name in the settings file is that file's neighbour, not the caller's current folder's;
// one from the environment stays where the caller meant it.
TEST(SettingsTest, RelativeFileNamesAreTakenFromTheSettingsFilesFolder) {
  LoadedSettings loaded = ParseSettings("ca_file=ca.pem\nui_log=logs/ui.log\nui_answers=/abs/answers\n",
                                        "/opt/vorn/vornpadron.ini", Env({}));
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(loaded.settings.ca_file, "/opt/vorn/ca.pem");
  EXPECT_EQ(loaded.settings.ui_log, "/opt/vorn/logs/ui.log");
  EXPECT_EQ(loaded.settings.ui_answers, "/abs/answers");
  // A settings file named without a folder adds no prefix, and an empty value stays empty: joined
  // to the folder it would turn into a path and look like a file that had been set.
  EXPECT_EQ(ParseSettings("ca_file=ca.pem", "vornpadron.ini", Env({})).settings.ca_file, "ca.pem");
  EXPECT_EQ(ParseSettings("ca_file=", "/opt/vorn/vornpadron.ini", Env({})).settings.ca_file, "");
  EXPECT_EQ(ParseSettings("", "/opt/vorn/vornpadron.ini", Env({{"VORNPADRON_CA_FILE", "ca.pem"}})).settings.ca_file,
            "ca.pem");
}

// The sample shipped with the Windows program shows every key commented out with its default:
// taken in as it stands, each of its lines must be a key the program knows, at the value it uses.
TEST(SettingsTest, ShippedSampleStatesTheRealDefaults) {
  const std::string sample = test::Slurp(std::string(VORN_SOURCE_DIR) + "/packaging/windows/vornpadron.ini");
  std::string uncommented;
  size_t keys = 0;
  // Splits by hand so that a last line without a line end is also taken: end then becomes the
  // text's size, and start moves past it, which ends the loop.
  for (size_t start = 0; start < sample.size();) {
    size_t end = sample.find('\n', start);
    if (end == std::string::npos) end = sample.size();
    const std::string line = sample.substr(start, end - start);
    start = end + 1;
    // A line counts as a commented-out setting when it starts with ";", has a "=" and holds no
    // blank; prose is skipped by its blanks. A default containing a blank would therefore be
    // missed here and not counted.
    if (line.size() > 1 && line[0] == ';' && line.find('=') != std::string::npos &&
        line.find(' ') == std::string::npos) {
      uncommented += line.substr(1) + "\n";
      ++keys;
    }
  }
  const LoadedSettings loaded = ParseSettings(uncommented, "vornpadron.ini", Env({}));
  EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  EXPECT_TRUE(loaded.settings == Settings()) << uncommented;
  // Without this floor, a sample in which no line was recognised would pass the two checks above,
  // since empty text also gives the defaults. Raise the number when a key is added.
  EXPECT_GE(keys, 17u) << uncommented;  // every key of the program's table
}

// The zone is stored as written, not mapped to one common name. The last one is the Windows name
// for the zone and has blanks inside the value.
TEST(SettingsTest, ArgentinasZoneUnderEachOfItsNames) {
  for (const char* zone : {"America/Argentina/Buenos_Aires", "America/Argentina/Ushuaia", "America/Cordoba",
                           "America/Buenos_Aires", "Argentina Standard Time"}) {
    const LoadedSettings loaded = ParseSettings(std::string("timezone=") + zone, "f.ini", Env({}));
    EXPECT_TRUE(loaded.errors.empty()) << zone;
    EXPECT_EQ(loaded.settings.timezone, zone);
  }
}

}  // namespace
}  // namespace vorn
