/*
 * Runs the program's main routine on scripted command lines and checks what a user or calling
 * program would notice: exit status, boxes, output files, and what reaches the query, diagnosis
 * and certificate steps. Those steps are replaced by callbacks that record their arguments in the
 * fixture. A test writes its files, sets fixture members, calls Run, then reads the recorded
 * calls, the transcript and the error file. The members carry over from one Run to the next within
 * a test and recorded calls pile up until cleared, but Run replaces the dialogs, so Log covers the
 * latest run alone.
 */
#include "app/vornpadron.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/texts.h"
#include "common/fault.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// The transcript's tail of a box about a file missing from the current folder.
std::string LookedForHere(const std::string& name) {
  // The transcript writes line breaks as visible escapes, hence the doubled backslashes. The path
  // is built from the current folder at the time of the call.
  return "\\r\\nRUTA BUSCADA: " + std::filesystem::current_path().string() + "/" + name;
}

using test::Slurp;
using test::Spit;
using test::TempDir;
using ::testing::HasSubstr;

// Holds copies of what the query was given, so a test can look at them after the run and its own
// objects are gone.
struct QueryCall {
  std::string cuit, represented;
  RunParameters params;
};

// Google Test builds a new fixture for each test, so settings, claim and recorded calls start
// afresh there. Inside one test they do not, and loops over several command lines clear the lists
// themselves.
class MainTest : public ::testing::Test {
 protected:
  // Builds the dependencies anew from the fixture's members, so a test changes a member first and
  // then calls this. The answers feed the scripted dialogs; the returned value is the status of
  // RunMain.
  int Run(const std::vector<std::string>& arguments, const std::string& answers = "") {
    dialogs_ = std::make_unique<ScriptDialogs>(answers, "");
    MainDependencies deps;
    // These are plain pointers to objects owned by the fixture, which outlive the run.
    deps.services = {dialogs_.get(), &clock_, nullptr, &settings_};
    // The problem text is filled in whatever the claim says; it should appear only in the box for
    // a lock that cannot be made.
    deps.claim_single_instance = [this](std::string* problem) {
      *problem = "/tmp/vornpadron-0";
      return claim_;
    };
    // The CUIT is the same for every file and password, so a certificate in these tests can be a
    // file holding just "x".
    deps.certificate_cuit = [](const std::string&, const std::string&) -> std::optional<std::string> {
      return "20123456786";
    };
    // The callback receives the represented CUIT before the queried one, while QueryCall stores
    // the queried one first. Both are strings, so a mix-up would still compile.
    deps.query = [this](const vorn::Run& run, const std::string& represented, const std::string& cuit) {
      calls_.push_back({cuit, represented, run.params});
    };
    deps.settings_errors = settings_errors_;
    deps.settings_file = "vornpadron.ini";
    deps.environment_password = environment_password_;
    deps.debug_variable = debug_;
    deps.signing_variable = signing_;
    // The callback's status is what the run must return, which the diagnosis test checks through
    // Run's result.
    deps.diagnose = [this](const vorn::Run& run, const DiagnosisRequest& request) {
      diagnoses_.push_back({run.params, request});
      return kDiagnosisFailed;
    };
    // Both certificate modes record into one list under a tag and return different statuses, so a
    // test can tell which of the two was called.
    deps.make_request = [this](const vorn::Run& run, const EnrollRequest& request) {
      enrolments_.push_back({"CSR", run.params, request});
      return kEnrollDone;
    };
    deps.make_pfx = [this](const vorn::Run& run, const EnrollRequest& request) {
      enrolments_.push_back({"PFX", run.params, request});
      return kEnrollRefused;
    };
    return RunMain(arguments, deps);
  }

  // Each box is one line of tab-separated fields: kind, title, text and, where there is one, the
  // answer. The dialogs must exist first, so call Run or set dialogs_ before this.
  std::string Log() const { return dialogs_->transcript(); }

  TempDir dir_;
  SystemClock clock_;
  Settings settings_;
  InstanceClaim claim_ = InstanceClaim::kClaimed;
  std::vector<std::string> settings_errors_;
  std::string environment_password_;
  std::string debug_;    // DEBUG
  std::string signing_;  // SOLICITARTKT
  std::unique_ptr<ScriptDialogs> dialogs_;
  std::vector<QueryCall> calls_;
  std::vector<std::pair<RunParameters, DiagnosisRequest>> diagnoses_;
  struct Enrolment {
    std::string mode;
    RunParameters params;
    EnrollRequest request;
  };
  // Recorded in order of the calls. A later Run may move the elements, so a reference into one of
  // these lists is good only until then.
  std::vector<Enrolment> enrolments_;
};

std::string Escaped(const std::string& text) { return EscapeForLog(text); }

TEST_F(MainTest, NoArgumentsShowsHelpAndTouchesNothing) {
  Spit("vorncuit.csv", "old");
  // Arguments made of blanks alone count as no arguments, since the blanks disappear when the line
  // is built.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"  ", " "}}) {
    EXPECT_EQ(Run(args), 0);
    const BuildStamp build = ThisBuild();
    EXPECT_EQ(Log(), "info\t" + Escaped(HelpTitle(kVersion, build)) + "\t" + Escaped(HelpText(kVersion, build)) + "\n");
  }
  // Help is answered before the previous outputs are cleared, so the old result must survive.
  EXPECT_EQ(Slurp("vorncuit.csv"), "old");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(MainTest, HelpAndVersionTextsAreExact) {
  // A fixed build stamp keeps the expected text independent of when the program was compiled.
  const BuildStamp build{"20200922", "02:26:02"};
  EXPECT_EQ(HelpTitle(kVersion, build), "VERSION VORNPADRON 2.0 20200922  COMPILACION 20200922-02:26:02");
  EXPECT_EQ(VersionText(kVersion, build), "\r\nVERSION VORNPADRON 2.0 20200922\r\nCOMPILACION 20200922-02:26:02\r\n");
  const std::string help = HelpText(kVersion, build);
  EXPECT_TRUE(help.starts_with("\r\nSINTAXIS DE USO:\r\nvornpadron [modo uso],"));
  // The accented letters are single Latin-1 bytes. The one before an "a" is in octal because a hex
  // escape would take that letter as a further digit.
  EXPECT_THAT(help, HasSubstr(",[archivo certificado],[modo silencioso (S/N)],\r\n[recupera constancia (S/N)],"
                              "[muestra constancia (S/N)],[cuit a consultar o vacio]\r\n\r\n"
                              "[path archivos de entrada],[path archivos de salida],[contrase\361a certificado pfx],"
                              "[guarda xml (S/N)]\r\n\r\nModo de uso: 0=prueba  1=producci\xF3n  /DIAG=diagn\xF3stico "
                              "(vorndiag.txt)  DEFAULT=0\r\n"
                              "Archivo Certificado: DEFAULT=certif.pfx\r\nModo silencioso: S=si  N=no  DEFAULT=S\r\n"
                              "Path archivos de entrada: DEFAULT=carpeta corriente\r\n"
                              "Path archivos de salida: DEFAULT=carpeta corriente\r\n"
                              "VERSION VORNPADRON 2.0 20200922\r\nCOMPILACION 20200922-02:26:02\r\n"));
  EXPECT_TRUE(help.ends_with("-02:26:02\r\n"));
}

// A single letter in position 1 is enough: "A" gives the full help, "N" the version title without
// the syntax part. Neither goes on to the query.
TEST_F(MainTest, HelpAndVersionPiecesInPositionOne) {
  EXPECT_EQ(Run({"A"}), 0);
  EXPECT_THAT(Log(), HasSubstr("SINTAXIS DE USO"));
  EXPECT_EQ(Run({"N"}), 0);
  EXPECT_THAT(Log(), ::testing::StartsWith("info\tVERSION VORNPADRON 2.0 20200922  COMPILACION "));
  EXPECT_THAT(Log(), ::testing::Not(HasSubstr("SINTAXIS")));
  EXPECT_TRUE(calls_.empty());
}

// The diagnosis takes certificate, folders and password like a query, leaves the query's outputs
// alone (settings errors included: it reports them itself), and its status is the run's.
TEST_F(MainTest, DiagnosisGetsThePositionsAndShowsItsBoxUnlessSilenceIsWritten) {
  Spit("vorncuit.csv", "old");
  settings_errors_ = {"CONFIGURACION INVALIDA: ui=x"};
  struct Case {
    std::string line;
    bool show_box;
  };
  // The mode is recognised in either case, with or without the slash and after a leading blank. An
  // empty position 4 still shows the box, although for a query empty means silent; a written S or
  // s hides it.
  for (const Case& c : {Case{"/DIAG", true}, Case{" diag,,c.pfx,N,,,,in,out,clave", true},
                        Case{"/Diag,,c.pfx,S", false}, Case{"DIAG,,,s", false}}) {
    diagnoses_.clear();
    EXPECT_EQ(Run({c.line}), kDiagnosisFailed) << c.line;
    ASSERT_EQ(diagnoses_.size(), 1u) << c.line;
    EXPECT_EQ(diagnoses_[0].second.show_box, c.show_box) << c.line;
    EXPECT_EQ(diagnoses_[0].second.settings_file, "vornpadron.ini");
    EXPECT_EQ(diagnoses_[0].second.settings_errors, settings_errors_);
  }
  // This reference must not be used after the next Run, whose new entry may move the list's
  // elements.
  const RunParameters& params = diagnoses_[0].first;  // the last line: defaults
  EXPECT_EQ(params.pfx_file, "certif.pfx");
  // The folders gain a closing slash on the way into the parameters: "in" arrives as "in/".
  Run({"/DIAG,,c.pfx,N,,,,in,out,clave"});
  EXPECT_EQ(diagnoses_.back().first.pfx_file, "c.pfx");
  EXPECT_EQ(diagnoses_.back().first.input_folder, "in/");
  EXPECT_EQ(diagnoses_.back().first.output_folder, "out/");
  EXPECT_EQ(diagnoses_.back().first.pfx_password, "clave");
  EXPECT_EQ(diagnoses_.back().first.version, kVersion);
  EXPECT_EQ(Slurp("vorncuit.csv"), "old");
  // The main routine shows no box of its own here, not even for the settings error, which is
  // passed on in the request.
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(calls_.empty());
  // The word must match whole: a shorter or longer one does not start a diagnosis.
  for (const char* not_diagnosis : {"/DIA", "DIAGNOSTICO", "D"}) {
    diagnoses_.clear();
    Run({std::string(not_diagnosis) + ",,c.pfx"});
    EXPECT_TRUE(diagnoses_.empty()) << not_diagnosis;
  }
}

TEST_F(MainTest, SevenValuesRunTheQueryInProductionWithDefaults) {
  Spit("certif.pfx", "x");
  EXPECT_EQ(Run({"1,,certif.pfx,S,N,N,20123456789"}), 0);
  ASSERT_EQ(calls_.size(), 1u);
  const QueryCall& call = calls_[0];
  EXPECT_EQ(call.cuit, "20123456789");
  EXPECT_FALSE(call.params.fetch_constancia);
  EXPECT_FALSE(call.params.open_constancia);
  // No represented CUIT is set in the settings, so this one comes from the certificate callback.
  EXPECT_EQ(call.represented, "20123456786");
  EXPECT_EQ(call.params.environment, Environment::kProduction);
  EXPECT_FALSE(call.params.debug);
  EXPECT_TRUE(call.params.silent);
  EXPECT_FALSE(call.params.keep_answers);
  EXPECT_EQ(call.params.version, "VORNPADRON 2.0 20200922");
  EXPECT_EQ(call.params.records_file, "vorncuit.csv");
  EXPECT_EQ(call.params.taxes_file, "vorncuitimp.csv");
  EXPECT_EQ(call.params.error_file, "vorncuiterro.txt");
  // A silent run that succeeds shows no box.
  EXPECT_EQ(Log(), "");
}

TEST_F(MainTest, PositionsReachTheRunParameters) {
  ::mkdir("in", 0755);
  ::mkdir("out", 0755);
  Spit("my.pfx", "x");
  // Position 2 has no effect on a query, and the twelfth piece is dropped. "Ss" in position 4
  // gives a silent run, and a lower-case s in position 11 switches on the keeping of answers.
  EXPECT_EQ(Run({"0,ignored,my.pfx,Ss,S,S,20-12345678-9,in,out,secret,s,extra"}), 0);
  ASSERT_EQ(calls_.size(), 1u);
  const QueryCall& call = calls_[0];
  EXPECT_EQ(call.cuit, "20123456789");  // a CUIT is its digits
  EXPECT_TRUE(call.params.fetch_constancia);
  EXPECT_TRUE(call.params.open_constancia);
  EXPECT_EQ(call.params.environment, Environment::kHomologation);
  EXPECT_EQ(call.params.pfx_file, "my.pfx");
  EXPECT_EQ(call.params.pfx_password, "secret");
  EXPECT_EQ(call.params.input_folder, "in/");
  EXPECT_EQ(call.params.output_folder, "out/");
  EXPECT_EQ(call.params.records_file, "out/vorncuit.csv");
  EXPECT_TRUE(call.params.silent);
  EXPECT_TRUE(call.params.keep_answers);
}

// Position 10 left empty takes the password of VORNPADRON_PASSWORD, for a query as for the
// diagnosis; one written on the line wins. The debug summary masks either.
TEST_F(MainTest, AnEmptyPositionTenTakesThePasswordFromTheEnvironment) {
  Spit("certif.pfx", "x");
  const struct {
    const char* line;
    const char* environment;
    const char* password;
    bool from_environment;
  } kCases[] = {
      {"0,,,,,,20123456789", "de-entorno", "de-entorno", true},
      {"/DIAG,,,,,,,,", "de-entorno", "de-entorno", true},
      {"0,,,,,,20123456789,,,de-linea", "de-entorno", "de-linea", false},
      {"/DIAG,,,,,,,,,de-linea", "de-entorno", "de-linea", false},
      {"0,,,,,,20123456789", "", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    calls_.clear();
    diagnoses_.clear();
    environment_password_ = c.environment;
    Run({c.line});
    // Takes the parameters from whichever step ran. If neither did, at() throws instead of reading
    // past the end of an empty list.
    const RunParameters& params = calls_.empty() ? diagnoses_.at(0).first : calls_.at(0).params;
    EXPECT_EQ(params.pfx_password, c.password);
    EXPECT_EQ(params.password_from_environment, c.from_environment);
  }

  debug_ = "si";
  environment_password_ = "de-entorno";
  // The answer "no" stops the run after the summary, which is all this check needs.
  Run({"0,,,,,,20123456789"}, "no");
  EXPECT_THAT(Log(), HasSubstr("PASSWORD CERTIF.         : ********\\r\\n"));
  EXPECT_THAT(Log(), ::testing::Not(HasSubstr("de-entorno")));
}

// Position 1 must be exactly "1" for production. Starting with it is not enough: "11" and "1x"
// fall back to homologation, as do an empty and an unknown value.
TEST_F(MainTest, OnlyOneSelectsProduction) {
  Spit("certif.pfx", "x");
  for (const char* mode : {"", "0", "2", "11", "1x"}) {
    calls_.clear();
    Run({std::string(mode) + ",,,,,,20123456789"});
    ASSERT_EQ(calls_.size(), 1u) << mode;
    EXPECT_EQ(calls_[0].params.environment, Environment::kHomologation) << mode;
  }
}

TEST_F(MainTest, ABlankInsteadOfACommaGivesOneValue) {
  Spit("certif.pfx", "x");
  EXPECT_EQ(Run({"1", "certif.pfx"}, ""), 0);  // "1certif.pfx": homologation, default certificate
  // No position 7 was written, so the CUIT is asked for. The script has no answer, which counts as
  // cancelling and ends the run with status 0.
  EXPECT_EQ(Log(), "input\tIngrese CUIT sin separadores\tCUIT\t\n");
  EXPECT_TRUE(calls_.empty());
}

// A one-character folder gets no closing slash, so "x" gives "xvorncuit.csv", while the longer
// "out" gives "out/vorncuit.csv" in the test above.
TEST_F(MainTest, OneCharacterOutputFolderPrefixesTheFileName) {
  Spit("certif.pfx", "x");
  Run({"0,,,,,,20123456789,,x"});
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].params.records_file, "xvorncuit.csv");
}

TEST_F(MainTest, MissingCertificateClearsOutputsAndLogsOneLine) {
  for (const char* name : {"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt", "pedido.xml", "respuesta.xml",
                           "xmlrequest.xml", "xmlrequestfirmado.xml", "xmlresponse.xml"})
    Spit(name, "old");
  // The outputs are cleared before the certificate is looked for. The error file then exists
  // again, but with this run's line in place of the old content.
  EXPECT_EQ(Run({"0,,nothere.pfx,N,,,20123456789"}), 0);
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
  for (const char* name : {"vorncuit.csv", "vorncuitimp.csv", "pedido.xml", "xmlresponse.xml"})
    EXPECT_FALSE(std::ifstream(name).good()) << name;
  // The box says more than the error file: it adds the name as written and the full path that was
  // tried.
  EXPECT_EQ(Log(), "exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO CERTIFICADO\\r\\nnothere.pfx" +
                       LookedForHere("nothere.pfx") + "\n");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(MainTest, CancelledOrZeroInputEndsQuietlyAfterClearing) {
  Spit("certif.pfx", "x");
  // An empty answer and zeros of either length mean that no CUIT was given. They are not reported
  // as invalid, so no error file is left behind.
  for (const char* answer : {"", "0", "00000000000"}) {
    Spit("vorncuit.csv", "old");
    EXPECT_EQ(Run({"0"}, answer), 0);
    // The old result is gone even though the user gave up, because clearing comes before the
    // question.
    EXPECT_FALSE(std::ifstream("vorncuit.csv").good());
    EXPECT_FALSE(std::ifstream("vorncuiterro.txt").good());
  }
  EXPECT_TRUE(calls_.empty());
}

// The accepted form is eleven digits with single "-" or "." between digits. A separator that is
// doubled or stands at either end is refused, as is any other character or a different number of
// digits.
TEST_F(MainTest, ACuitIsItsElevenDigitsOrIsRefusedBeforeTheQuery) {
  Spit("certif.pfx", "x");
  const struct {
    const char* value;
    const char* queried;  // nullptr: refused
  } kCases[] = {
      {"20123456789", "20123456789"},    {"20-12345678-9", "20123456789"},
      {"20.123.456.789", "20123456789"}, {"2-0-1-2-3-4-5-6-7-8-9", "20123456789"},
      {"2012345678", nullptr},  // ten digits
      {"201234567890", nullptr},         {"20--12345678-9", nullptr},
      {"-20123456789", nullptr},         {"20123456789-", nullptr},
      {"20_12345678_9", nullptr},        {"2012345678x", nullptr},
      {"20123456789<", nullptr},
  };
  for (const auto& c : kCases) {
    // The input window takes eleven characters at most: no room for separators there.
    for (bool typed : {false, true}) {
      // "20-12345678-9" has 13 characters, for example, so it is tried on the command line alone.
      if (typed && std::string_view(c.value).size() > 11) continue;
      SCOPED_TRACE(std::string(c.value) + (typed ? " typed" : " on the line"));
      calls_.clear();
      // Removed here so that the check of the error file cannot be met by the line of the previous
      // case.
      std::remove("vorncuiterro.txt");
      EXPECT_EQ(typed ? Run({"0"}, c.value) : Run({std::string("0,,,,,,") + c.value}), 0);
      // The question is logged only when the value was typed; with the value on the command line
      // the transcript must start with the refusal or be empty.
      const std::string input =
          typed ? "input\tIngrese CUIT sin separadores\tCUIT\t" + std::string(c.value) + "\n" : "";
      if (c.queried) {
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].cuit, c.queried);
        EXPECT_EQ(Log(), input);
      } else {
        EXPECT_TRUE(calls_.empty());
        // Both box and error file quote the value as it was entered, not the digits taken from it.
        EXPECT_EQ(Log(), input + "exclamation\tVORNPADRON 2.0 20200922\tCUIT INVALIDA: " + c.value + "\n");
        EXPECT_EQ(Slurp("vorncuiterro.txt"), "CUIT INVALIDA: " + std::string(c.value) + "\r\n");
      }
    }
  }
  // The error file keeps the entry on one line.
  calls_.clear();
  // CR and LF are each replaced by one blank, which is why two stand in the middle of the expected
  // line.
  Run({"0,,,,,,2012\r\n345678"});
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "CUIT INVALIDA: 2012  345678\r\n");
}

TEST_F(MainTest, DebugShowsItsBoxThenTheSummaryWithTheMaskedPassword) {
  debug_ = "si";
  Spit("certif.pfx", "x");
  EXPECT_EQ(Run({"0,,,,,,20123456789,,,topsecret"}, "no"), 0);
  // The summary shows the values the run will use, defaults included: the line left positions 3
  // and 4 empty, yet certif.pfx and S appear.
  const std::string summary =
      "MODO                     : 0\r\n"
      "CERTIFICADO              : certif.pfx\r\n"
      "MODO SILENCIOSO          : S\r\n"
      "PATH ENTRADA             : \r\n"
      "PATH SALIDA              : \r\n"
      "CUIT A CONSULTAR         : 20123456789\r\n"
      "GENERA PDF               : N\r\n"
      "ABRE PDF                 : N\r\n"
      "PASSWORD CERTIF.         : ********\r\n"
      "GUARDA XML DIFERENCIADOS : N";
  // The debug box comes first, then the question. Answering "no" ends the run before the query,
  // with status 0. The opening question mark is a Latin-1 byte and is logged as an escape.
  EXPECT_EQ(Log(),
            "info\tVORNPADRON 2.0 20200922\tMODO DEBUG\n"
            "yesno\tDEBUG... \\xbfCONTINUA?\t" +
                Escaped(summary) + "\tno\n");
  EXPECT_TRUE(calls_.empty());

  // Answering "yes" lets the run go on, and the query is told that debug is on.
  Run({"0,,,,,,20123456789"}, "yes");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(calls_[0].params.debug);
}

// The value must be the tool's name and nothing else, in either case. Any other text, a leading
// blank included, keeps signing inside the program.
TEST_F(MainTest, SigningRouteIsTheOpensslToolOnlyWhenAskedByName) {
  const struct {
    const char* value;
    bool external;
  } kCases[] = {{"", false}, {"in-process please", false}, {"openssl", true}, {"OpenSSL", true}, {" openssl", false}};
  Spit("certif.pfx", "x");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    signing_ = c.value;
    Run({"0,,,,,,20123456789"});
    ASSERT_FALSE(calls_.empty());
    // calls_ is not cleared in this loop, so the last entry is the one for this case.
    EXPECT_EQ(calls_.back().params.external_signing, c.external);
  }
}

// The variable is compared without regard to case but is not trimmed: " SI" leaves debug off. With
// an empty line there is nothing to confirm, so help follows the debug box at once.
TEST_F(MainTest, DebugWithAnEmptyLineShowsHelpWithoutSummary) {
  for (const char* on : {"SI", "Si"}) {
    debug_ = on;
    Run({});
    EXPECT_THAT(Log(), ::testing::StartsWith("info\tVORNPADRON 2.0 20200922\tMODO DEBUG\ninfo\tVERSION "));
    EXPECT_THAT(Log(), ::testing::Not(HasSubstr("yesno")));
  }
  debug_ = " SI";
  Run({});
  EXPECT_THAT(Log(), ::testing::Not(HasSubstr("MODO DEBUG")));
}

// The refusal comes in a box without a title. Status 1 lets a calling program tell it from an
// ordinary end, which gives 0.
TEST_F(MainTest, SecondInstanceIsRefusedWithStatusOne) {
  claim_ = InstanceClaim::kRunning;
  EXPECT_EQ(Run({"0"}), 1);
  EXPECT_EQ(Log(), "stop\t\tProgram is already running!\n");
}

TEST_F(MainTest, ALockThatCannotBeMadeIsNotAnotherRun) {
  claim_ = InstanceClaim::kUnavailable;
  EXPECT_EQ(Run({"0"}), 1);
  // The text is the callback's problem string. The user is told what could not be created instead
  // of being told that the program is already running.
  EXPECT_EQ(Log(), "stop\t\tNO SE PUDO CREAR EL BLOQUEO DE INSTANCIA UNICA\\r\\n/tmp/vornpadron-0\n");
}

TEST_F(MainTest, UndeletableOutputEndsTheRun) {
  // A folder in place of the tax file cannot be deleted as a file, whoever runs the test.
  ::mkdir("out", 0755);
  ::mkdir("out/vorncuitimp.csv", 0755);
  // The file inside matters: the C remove function also deletes an empty directory on POSIX
  // systems, so an empty one could vanish and the run would go on.
  Spit("out/vorncuitimp.csv/keep", "x");
  Spit("out/vorncuiterro.txt", "previous\r\n");
  Spit("certif.pfx", "x");
  // Exit status 1: the old results are still there, and must not be read as this run's.
  EXPECT_EQ(Run({"0,,,,,,20123456789,,out"}), 1);
  // The box has no title, and it names the file that could not be deleted.
  EXPECT_EQ(Log(), "exclamation\t\tERROR    5 ACCESS DENIED\\r\\nAL BORRAR ARCHIVO out/vorncuitimp.csv\n");
  // The run's first line makes the error file anew: the previous run's lines are not this run's.
  EXPECT_EQ(Slurp("out/vorncuiterro.txt"), "ERROR    5 ACCESS DENIED AL BORRAR out/vorncuitimp.csv\r\n");
  EXPECT_TRUE(calls_.empty());
}

// Neither the folder nor the certificate exists. The run fails for want of the certificate and
// cannot log that either, so the status is the only trace left for a calling program. Once the
// line can be written, the same failure ends with 0.
TEST_F(MainTest, AFailureThatTheErrorFileCannotTakeEndsWithStatusOne) {
  // No output folder: the error file cannot be made.
  EXPECT_EQ(Run({"0,,certif.pfx,,,,20123456789,,missing"}), 1);
  EXPECT_EQ(Log(), "exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO CERTIFICADO\\r\\ncertif.pfx" +
                       LookedForHere("certif.pfx") + "\n");
  // The same failure logged: an ordinary end.
  EXPECT_EQ(Run({"0,,certif.pfx,,,,20123456789"}), 0);
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
}

TEST_F(MainTest, OnlyARegularFileIsACertificate) {
  ::mkdir("folder.pfx", 0755);
  // Opening a FIFO for reading waits until some writer opens it too, so a check that simply tried
  // to open the file would hang here. The type has to be looked at first.
  ASSERT_EQ(::mkfifo("fifo.pfx", 0600), 0);
  for (const char* name : {"folder.pfx", "fifo.pfx"}) {
    EXPECT_EQ(Run({std::string("0,,") + name + ",,,,20123456789"}), 0);
    EXPECT_EQ(Log(), std::string("exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO CERTIFICADO\\r\\n") + name +
                         LookedForHere(name) + "\n");
    EXPECT_TRUE(calls_.empty());
  }
}

// The error reaches the error file as it was worded, and the run stops without a query although
// certificate and CUIT are in order. The status is 0 because the failure was logged.
TEST_F(MainTest, SettingsErrorsAreReportedAndEndTheRun) {
  Spit("certif.pfx", "x");
  settings_errors_ = {"CONFIGURACION INVALIDA EN vornpadron.ini: timeout=abc"};
  EXPECT_EQ(Run({"0,,,,,,20123456789"}), 0);
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "CONFIGURACION INVALIDA EN vornpadron.ini: timeout=abc\r\n");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(MainTest, NoRepresentedCuitStopsBeforeTheQuery) {
  Spit("certif.pfx", "x");
  dialogs_ = std::make_unique<ScriptDialogs>("", "");
  // Built by hand because Run's certificate callback always yields a CUIT. The dependencies not
  // set here, such as the instance claim, stay at their defaults, and the run is expected to do
  // without them.
  MainDependencies deps;
  deps.services = {dialogs_.get(), &clock_, nullptr, &settings_};
  deps.certificate_cuit = [](const std::string&, const std::string&) -> std::optional<std::string> { return {}; };
  deps.query = [this](const vorn::Run&, const std::string&, const std::string&) { calls_.push_back({}); };
  EXPECT_EQ(RunMain({"0,,,,,,20123456789"}, deps), 0);
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "NO SE PUDO DETERMINAR LA CUIT REPRESENTADA\r\n");
  EXPECT_TRUE(calls_.empty());

  // The same dependencies are used again: with the CUIT in the settings, the certificate that
  // names none no longer matters and the query runs.
  settings_.cuit_representada = "30999999993";
  EXPECT_EQ(RunMain({"0,,,,,,20123456789"}, deps), 0);
  EXPECT_EQ(calls_.size(), 1u);
}

// Goes through RunProgram, not RunMain, because turning a raised fault into a box, a log entry and
// status 1 is what is tested.
TEST_F(MainTest, FaultsEndInTheHandlerWithStatusOne) {
  Spit("certif.pfx", "x");
  Spit("ErrorLog.htm", "<div>older</div>\r\n");
  dialogs_ = std::make_unique<ScriptDialogs>("", "");
  MainDependencies deps;
  deps.services = {dialogs_.get(), &clock_, nullptr, &settings_};
  deps.certificate_cuit = [](const std::string&, const std::string&) -> std::optional<std::string> { return "1"; };
  deps.query = [](const vorn::Run&, const std::string&, const std::string&) {
    RaiseFault({"HTTP", 7, "Couldn't connect to server", "LLAMARALWSNEG https://127.0.0.1:1/x"});
  };
  EXPECT_EQ(RunProgram({"0,,,,,,20123456789"}, deps), 1);
  // The box joins the fault's first two fields as "HTTP/7", then gives the message and the place
  // on lines of their own.
  EXPECT_EQ(
      dialogs_->transcript(),
      "stop\tProgram Error\tError HTTP/7\\r\\nCouldn't connect to server\\r\\nLLAMARALWSNEG https://127.0.0.1:1/x\n");
  const std::string log = Slurp("ErrorLog.htm");
  EXPECT_THAT(log, HasSubstr("Couldn't connect to server"));
  // New entries go in front of older ones, and the older ones are kept.
  EXPECT_LT(log.find("Couldn't connect"), log.find("older"));
  // A fault goes to its own log, not to the error file used for ordinary failures.
  EXPECT_FALSE(std::ifstream("vorncuiterro.txt").good());

  // A fault the user has been told of already (no request could be made) only ends the run.
  deps.query = [](const vorn::Run&, const std::string&, const std::string&) {
    RaiseFault({"HTTP", 2, "libcurl cannot be initialised", "LLAMARALWSNEG", /*reported=*/true});
  };
  // The dialogs are not replaced between these two runs, so the transcript keeps growing; an
  // unchanged one means that no second box was shown.
  const std::string before = dialogs_->transcript();
  EXPECT_EQ(RunProgram({"0,,,,,,20123456789"}, deps), 1);
  EXPECT_EQ(dialogs_->transcript(), before);
}

// Position 2 of a diagnosis states the environment the certificate is for, written like position 1.
TEST_F(MainTest, DiagnosisTakesTheStatedEnvironmentFromPositionTwo) {
  struct Case {
    const char* line;
    std::optional<Environment> stated;
  };
  // Unlike position 1, there is no fallback to homologation: an empty value or one that is neither
  // 0 nor 1 means that no environment was stated.
  for (const Case& c :
       {Case{"/DIAG,1,c.pfx", Environment::kProduction}, Case{"/DIAG,0,c.pfx", Environment::kHomologation},
        Case{"/DIAG,,c.pfx", std::nullopt}, Case{"/DIAG,P,c.pfx", std::nullopt}}) {
    diagnoses_.clear();
    Run({c.line});
    ASSERT_EQ(diagnoses_.size(), 1u) << c.line;
    EXPECT_EQ(diagnoses_[0].second.stated_environment, c.stated) << c.line;
  }
}

// The certificate modes get position 2 and the written positions 3, 8 and 9, leave the query's
// outputs alone, and their status is the run's; settings that cannot be used refuse them.
TEST_F(MainTest, CertificateModesGetTheirPositionsAndReturnTheirStatus) {
  Spit("vorncuit.csv", "old");
  struct Case {
    const char* line;
    const char* mode;
    int status;
    const char* position2;
    bool show_box;
  };
  // The cases cover the same freedom in spelling as the diagnosis: either case, an optional slash,
  // a leading blank. Position 2 is passed on as written, and the box is hidden only where S is
  // written in position 4.
  for (const Case& c :
       {Case{"/CSR,facturador,c.pfx,N,,,20123456786,in,out,clave", "CSR", kEnrollDone, "facturador", true},
        Case{" csr", "CSR", kEnrollDone, "", true},
        Case{"/pfx,afip.crt,c.pfx,S,,,,in,out", "PFX", kEnrollRefused, "afip.crt", false},
        Case{"PFX,afip.crt", "PFX", kEnrollRefused, "afip.crt", true}}) {
    enrolments_.clear();
    EXPECT_EQ(Run({c.line}), c.status) << c.line;
    ASSERT_EQ(enrolments_.size(), 1u) << c.line;
    EXPECT_EQ(enrolments_[0].mode, c.mode) << c.line;
    EXPECT_EQ(enrolments_[0].request.position2, c.position2) << c.line;
    EXPECT_EQ(enrolments_[0].request.show_box, c.show_box) << c.line;
  }
  // The loop ended on another mode, so the full line is run once more to look at its fields.
  Run({"/CSR,facturador,c.pfx,N,,,20123456786,in,out,clave"});
  const Enrolment& last = enrolments_.back();
  // The request carries the positions as written, "in", while the run parameters carry the
  // completed folder, "in/".
  EXPECT_EQ(last.request.pfx_position, "c.pfx");
  EXPECT_EQ(last.request.input_position, "in");
  EXPECT_EQ(last.request.output_position, "out");
  EXPECT_EQ(last.params.input_folder, "in/");
  EXPECT_EQ(last.params.cuit, "20123456786");
  EXPECT_EQ(last.params.pfx_password, "clave");
  Run({"/CSR"});
  // An unwritten position 3 does not arrive empty but as the default name. The reference above
  // must not be used from here on, since the list has grown.
  EXPECT_EQ(enrolments_.back().request.pfx_position, "certif.pfx");
  EXPECT_EQ(Slurp("vorncuit.csv"), "old");
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(diagnoses_.empty());

  // These words only resemble a mode and must not start one.
  for (const char* not_a_mode : {"/CS", "CSRX", "/PF", "P"}) {
    enrolments_.clear();
    Run({std::string(not_a_mode) + ",,c.pfx"});
    EXPECT_TRUE(enrolments_.empty()) << not_a_mode;
  }

  settings_errors_ = {"CONFIGURACION INVALIDA: ui=x"};
  enrolments_.clear();
  // The callback for this mode would have returned kEnrollDone, so this status shows that the main
  // routine refused by itself. That differs from the diagnosis, which still runs and is handed the
  // errors.
  EXPECT_EQ(Run({"/CSR,a,c.pfx,N,,,20123456786"}), kEnrollRefused);
  EXPECT_TRUE(enrolments_.empty());
  EXPECT_THAT(Log(), HasSubstr("CONFIGURACION INVALIDA: ui=x"));
}

}  // namespace
}  // namespace vorn
