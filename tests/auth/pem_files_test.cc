#include "auth/pem_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "report/run.h"
#include "signer/cms_signer.h"
#include "support/box_line.h"
#include "support/pki.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using test::BoxLine;
using test::Slurp;
using test::Spit;
using test::TempDir;
using test::TestPki;

constexpr const char* kVersion = test::kTestVersion;
constexpr char kCuit[] = "20123456786";

// One extraction: the current folder is a fresh temporary folder, the input folder a
// subfolder of it, and the PKCS#12 file a copy whose name holds a blank.
struct Extraction {
  TempDir dir;
  test::TestRun test_run;

  Extraction(const std::string& pfx, const std::string& password, bool debug) {
    std::filesystem::create_directory(dir.file("entrada"));
    RunParameters& params = test_run.params;
    params.input_folder = dir.file("entrada") + "/";
    params.pfx_file = dir.file("mi certificado.pfx");
    if (!pfx.empty()) std::filesystem::copy_file(pfx, params.pfx_file);
    params.pfx_password = password;
    params.debug = debug;
  }
  // The tool's output in the current folder, where debug mode has it.
  bool Extract() { return ExtractPemFiles(test_run.run(), kCuit, "tempcrt.pem"); }
  const std::string& transcript() const { return test_run.transcript(); }
  std::string crt() const { return test_run.params.input_folder + kCuit + "_test.crt"; }
  std::string key() const { return test_run.params.input_folder + kCuit + "_test.key"; }
  std::string source() const { return test_run.params.input_folder + kCuit + "_test.source"; }
  std::string CommandLine(bool legacy = false) const {
    std::string line = "openssl pkcs12 -in " + test_run.params.pfx_file + " -out tempcrt.pem";
    line += test_run.params.pfx_password.empty() ? " -nodes  -password pass: -passout pass: "
                                                 : " -password pass:******** -passout pass:********";
    return legacy ? line + " -legacy" : line;
  }
};

// A stand-in for the tool, first on PATH: records its own and its parent's command line, copies
// fake.pem (when present in the folder it runs in) to its -out argument, then runs the given tail.
std::string InstallFakeOpenssl(const TempDir& dir, const std::string& tail) {
  std::filesystem::create_directory(dir.file("fakebin"));
  std::string script = dir.file("fakebin/openssl");
  Spit(script,
       "#!/bin/sh\n"
       "tr '\\0' ' ' < /proc/$$/cmdline > listing.txt; echo >> listing.txt\n"
       "tr '\\0' ' ' < /proc/$PPID/cmdline >> listing.txt\n"
       "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
       "[ -f fake.pem ] && cp fake.pem \"$out\"\n" +
           tail + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return dir.file("fakebin");
}

std::string WithoutFinalNewline(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

unsigned ModeOf(const std::string& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(PemFilesTest, ExtractsCertificateAndKeyFromRealPkcs12Files) {
  const auto& pki = TestPki();
  struct Case {
    const char* name;
    std::string pfx;
    std::string password;
    bool debug;
    std::string key_label;
    bool legacy_retry;
  };
  const Case cases[] = {
      {"with password", pki.pfx_with_password, test::kPkiPassword, true, "ENCRYPTED PRIVATE KEY", false},
      {"without password", pki.pfx_without_password, "", false, "PRIVATE KEY", false},
      {"legacy RC2-40 file", pki.pfx_legacy, test::kPkiPassword, true, "ENCRYPTED PRIVATE KEY", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction x(c.pfx, c.password, c.debug);
    ASSERT_TRUE(x.Extract()) << x.transcript();
    EXPECT_EQ(x.transcript(), "");
    EXPECT_FALSE(FileExists("tempcrt.pem"));

    // The user's own certificate, not the CA's that follows it in the tool's output.
    EXPECT_EQ(Slurp(x.crt()), WithoutFinalNewline(Slurp(pki.user_cert)) + "\r\n");
    std::string key = Slurp(x.key());
    EXPECT_EQ(key.rfind("-----BEGIN " + c.key_label + "-----\n", 0), 0u);
    EXPECT_TRUE(key.ends_with("\n-----END " + c.key_label + "-----\r\n"));
    EXPECT_EQ(ModeOf(x.key()), 0600u);

    // The pair signs, with the key readable under the certificate password only.
    Spit("tra.xml", "<loginTicketRequest/>\r\n");
    EXPECT_EQ(SignFileCms("tra.xml", x.crt(), x.key(), "firmado.tmp", c.password), 1);
    if (!c.password.empty()) {
      EXPECT_EQ(SignFileCms("tra.xml", x.crt(), x.key(), "firmado.tmp", ""), 4);
    }

    if (c.debug) {
      std::string commands = x.CommandLine() + "\r\n";
      if (c.legacy_retry) commands += x.CommandLine(true) + "\r\n";
      EXPECT_EQ(Slurp("comando2.bat"), commands);
      // This tool version writes the subject without slashes: only the CUIT part is found.
      EXPECT_EQ(Slurp(x.source()), "SERIALNUMBER=CUIT 20123456786, CN=\r\n");
    } else {
      EXPECT_FALSE(FileExists("comando2.bat"));
      EXPECT_FALSE(FileExists(x.source()));
    }
  }
}

// The password arrives in the system's code page; the file's keys may come from its UTF-8 form
// (OpenSSL 3) or from its bytes as they are (tools that passed them on unchanged). The key file
// is written under the form that opened the file.
TEST(PemFilesTest, OpensTheFileWithTheFormOfThePasswordThatMadeIt) {
  const auto& pki = TestPki();
  const std::string utf8 = "A\xC3\xB1o\xE2\x82\2542024";  // Año€2024
  const std::string cp1252 = "A\xF1o\2002024";
  struct Case {
    const char* name;
    std::string made_with;
    bool legacy;
    std::string given;
    std::string key_password;
    int tool_runs;
  } cases[] = {
      {"OpenSSL 3 file, UTF-8 password", utf8, false, cp1252, utf8, 1},
      {"file keyed by the bytes as typed", cp1252, false, cp1252, cp1252, 2},
      {"RC2-40 file, Latin-1 password", "A\xF1o2024", true, "A\xF1o2024", "A\xC3\xB1o2024", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction x("", c.given, true);
    std::vector<std::string> make = {"openssl",
                                     "pkcs12",
                                     "-export",
                                     "-in",
                                     pki.user_cert,
                                     "-inkey",
                                     pki.user_key,
                                     "-out",
                                     x.test_run.params.pfx_file,
                                     "-passout",
                                     "pass:" + c.made_with};
    if (c.legacy) make.push_back("-legacy");
    ASSERT_EQ(test::RunTool(make), 0);

    ASSERT_TRUE(x.Extract()) << x.transcript();
    Spit("tra.xml", "<loginTicketRequest/>\r\n");
    EXPECT_EQ(SignFileCms("tra.xml", x.crt(), x.key(), "firmado.tmp", c.key_password), 1);
    // In debug mode each run of the tool is recorded (an RC2-40 file is refused once without
    // the legacy algorithms).
    std::string commands = Slurp("comando2.bat");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), '\n'), c.tool_runs) << commands;
    EXPECT_EQ(commands.find(c.made_with), std::string::npos);
  }
}

TEST(PemFilesTest, NewExtractionReplacesOldFiles) {
  const auto& pki = TestPki();
  Extraction x(pki.pfx_without_password, "", true);
  for (const std::string& f : {x.crt(), x.key(), x.source()}) Spit(f, "viejo\r\n");
  Spit("tempcrt.pem", "viejo\r\n");
  ASSERT_TRUE(x.Extract());
  EXPECT_EQ(Slurp(x.crt()).find("viejo"), std::string::npos);
  EXPECT_EQ(Slurp(x.key()).find("viejo"), std::string::npos);
  EXPECT_EQ(Slurp(x.source()), "SERIALNUMBER=CUIT 20123456786, CN=\r\n");
}

TEST(PemFilesTest, ToolFailuresShowTheirBoxAndRecordTheMaskedCommand) {
  const auto& pki = TestPki();
  const std::string head = "ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n";

  {
    SCOPED_TRACE("wrong password");
    Extraction x(pki.pfx_with_password, "no es la clave", false);
    EXPECT_FALSE(x.Extract());
    std::string expected = BoxLine("exclamation", kVersion,
                                   head +
                                       "    1 INVALID FUNCTION NUMBER\r\n"
                                       "POSIBLE ERROR DE CONTRASE\321A EN CERTIFICADO DIGITAL\r\n\r\n");
    EXPECT_EQ(x.transcript().rfind(expected.substr(0, expected.size() - 1), 0), 0u) << x.transcript();
    EXPECT_NE(x.transcript().find("invalid password"), std::string::npos);
    EXPECT_EQ(Slurp("comando2.bat"), x.CommandLine() + "\r\n");
    EXPECT_FALSE(FileExists(x.key()));
    EXPECT_FALSE(FileExists("tempcrt.pem"));
  }
  {
    SCOPED_TRACE("tool missing");
    Extraction x(pki.pfx_without_password, "", false);
    std::filesystem::create_directory(x.dir.file("vacio"));
    test::ScopedEnv empty_path("PATH", x.dir.file("vacio"));
    EXPECT_FALSE(x.Extract());
    EXPECT_EQ(x.transcript(), BoxLine("exclamation", kVersion,
                                      head + "   -1 ERROR INDETERMINADO\r\n"
                                             "POSIBLE FALTA DE OPENSSL.EXE O NO ESTA EN EL PATH\r\n\r\n"));
    EXPECT_EQ(Slurp("comando2.bat"), x.CommandLine() + "\r\n");
  }
  {
    SCOPED_TRACE("any other exit code, debug mode");
    Extraction x(pki.pfx_without_password, "", true);
    Spit("fake.pem", "-----BEGIN PRIVATE KEY-----\n");
    test::ScopedEnv fake(
        "PATH", InstallFakeOpenssl(x.dir, "printf salida; printf falla >&2; exit 3") + ":" + std::getenv("PATH"));
    EXPECT_FALSE(x.Extract());
    EXPECT_EQ(x.transcript(), BoxLine("exclamation", kVersion, head + "    3 PATH NOT FOUND\r\nsalida\r\nfalla"));
    // Once before the run, once for the failure.
    EXPECT_EQ(Slurp("comando2.bat"), x.CommandLine() + "\r\n" + x.CommandLine() + "\r\n");
    EXPECT_FALSE(FileExists("tempcrt.pem"));
  }
}

TEST(PemFilesTest, PasswordNeverOnACommandLineOrInAFile) {
  const auto& pki = TestPki();
  Extraction x(pki.pfx_with_password, test::kPkiPassword, true);
  test::ScopedEnv fake("PATH", InstallFakeOpenssl(x.dir, "exit 1") + ":" + std::getenv("PATH"));
  EXPECT_FALSE(x.Extract());
  std::string listing = Slurp("listing.txt");
  ASSERT_NE(listing.find("pkcs12 -in"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(test::kPkiPassword), std::string::npos) << listing;
  EXPECT_EQ(listing.find("pass:"), std::string::npos) << listing;
  for (const char* f : {"comando2.bat", "listing.txt"}) EXPECT_EQ(Slurp(f).find("secreta"), std::string::npos) << f;
  EXPECT_EQ(x.transcript().find("secreta"), std::string::npos);
  EXPECT_EQ(std::getenv("VORN_PFX_PASSWORD"), nullptr);
}

TEST(PemFilesTest, BadToolOutputShowsTheBoxOfTheMissingPart) {
  const std::string cert = "-----BEGIN CERTIFICATE-----\n" + std::string(400, 'C') + "\n-----END CERTIFICATE-----\n";
  const std::string key = "-----BEGIN PRIVATE KEY-----\n" + std::string(400, 'K') + "\n-----END PRIVATE KEY-----\n";
  const std::string rsa_key =
      "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(400, 'K') + "\n-----END RSA PRIVATE KEY-----\n";
  const std::string subject = "subject=/C=AR/CN=x\n";
  struct Case {
    const char* name;
    std::string pem;
    const char* missing;  // which box: "crt", "key" or "subject"
    bool crt_written;
    bool key_written;
  };
  const Case cases[] = {
      {"no certificate", subject + key, "crt", false, false},
      {"traditional RSA key", subject + cert + rsa_key, "key", true, false},
      {"key block too short", subject + cert + "-----BEGIN PRIVATE KEY-----\nK\n-----END PRIVATE KEY-----\n", "key",
       true, false},
      {"no subject line", "Subject=x\n  subject=y\n" + cert + key, "subject", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction x("", "", false);
    Spit("fake.pem", c.pem);
    test::ScopedEnv fake("PATH", InstallFakeOpenssl(x.dir, "exit 0") + ":" + std::getenv("PATH"));
    EXPECT_FALSE(x.Extract());
    std::string missing = c.missing;
    std::string text = missing == "crt"   ? "ERROR AL CREAR " + x.crt()
                       : missing == "key" ? "ERROR AL CREAR " + x.key()
                                          : "ERROR AL BUSCAR LINEA \"subject\" EN TEMPCRT.PEM";
    EXPECT_EQ(x.transcript(), BoxLine("exclamation", kVersion, text));
    EXPECT_EQ(FileExists(x.crt()), c.crt_written);
    EXPECT_EQ(FileExists(x.key()), c.key_written);
    EXPECT_FALSE(FileExists("tempcrt.pem"));
    EXPECT_FALSE(FileExists("comando2.bat"));
  }
}

TEST(PemFilesTest, BlockNeedsMoreThan300CharactersBetweenItsBoundaries) {
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  // The end boundary starts begin.size() + filler characters after the begin boundary.
  auto block = [&](size_t span) { return begin + std::string(span - begin.size(), 'A') + end; };
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"span 300", "x\n" + block(300) + "\ntail", ""},
      {"span 301", "x\n" + block(301) + "\ntail", block(301)},
      {"first of two blocks", block(400) + "\n" + block(500), block(400)},
      {"no begin boundary", std::string(400, 'A') + end, ""},
      {"no end boundary", begin + std::string(400, 'A'), ""},
      {"end before begin", end + std::string(400, 'A') + begin, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutPemBlock(c.text, "CERTIFICATE"), c.expected);
  }
  // The plain key label does not match the encrypted or traditional forms.
  std::string encrypted =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----" + std::string(400, 'K') + "-----END ENCRYPTED PRIVATE KEY-----";
  EXPECT_EQ(CutPemBlock(encrypted, "PRIVATE KEY"), "");
  EXPECT_EQ(CutPemBlock(encrypted, "ENCRYPTED PRIVATE KEY"), encrypted);
}

TEST(PemFilesTest, SubjectLineIsReadAsTextLines) {
  const std::string piece(4096, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"cr dropped", "Bag Attributes\r\nsubject=/C=AR\r\nissuer=/C=AR\r\n", "subject=/C=AR"},
      {"first of several", "subject=uno\nsubject=dos\n", "subject=uno"},
      {"case and leading blanks matter", "Subject=a\n subject=b\nsubject=c", "subject=c"},
      {"stops at 0x1A", "x\n\x1Asubject=a\n", ""},
      {"cr inside a line", "sub\rject=a\n", "subject=a"},
      {"long line cut into pieces", piece + "subject=a\n", "subject=a"},
      {"exactly 4096 then line end", "subject=" + piece.substr(8) + "\nz", "subject=" + piece.substr(8)},
      {"long subject cut at 4096", "subject=" + piece + "\n", "subject=" + piece.substr(8)},
      {"none", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSubjectLine(c.text), c.expected);
  }
}

TEST(PemFilesTest, SubjectSummary) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"subject=/C=AR/O=Empresa SA/CN=facturador/serialNumber=CUIT 20123456789",
       "C=ar, O=Empresa SA, SERIALNUMBER=CUIT 20123456789, CN=facturador"},
      {"subject=/C=AR/serialNumber=CUIT 20123456789/O=Empresa SA/CN=facturador",
       "C=ar, O=Empresa SA, SERIALNUMBER=CUIT 20123456789, CN=facturador"},
      {"subject=C = AR, O = Empresa SA, CN = facturador, serialNumber = CUIT 20123456786",
       "SERIALNUMBER=CUIT 20123456786, CN="},
      {"subject=/O=Sin Pais/CN=nombre", "O=Sin Pais, SERIALNUMBER=CUIT , CN=nombre"},
      {"subject=/C=AR/CN=corto/serialNumber=CUIT 2012", "C=ar, SERIALNUMBER=CUIT 2012, CN=corto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SubjectSummary(c.line), c.expected);
  }
}

TEST(PemFilesTest, PemFileNameFollowsTheEnvironment) {
  struct Case {
    Environment environment;
    const char* folder;
    const char* extension;
    const char* name;
  };
  const Case cases[] = {
      {Environment::kProduction, "/datos/", ".crt", "/datos/20123456786_prod.crt"},
      {Environment::kHomologation, "/datos/", ".key", "/datos/20123456786_test.key"},
      {Environment::kHomologation, "", ".source", "20123456786_test.source"},
  };
  test::TestRun test_run;
  for (const Case& c : cases) {
    test_run.params.environment = c.environment;
    test_run.params.input_folder = c.folder;
    EXPECT_EQ(PemFileName(test_run.run(), kCuit, c.extension), c.name);
  }
}

}  // namespace
}  // namespace vorn
