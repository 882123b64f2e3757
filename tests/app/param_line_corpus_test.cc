// Replays the parameter-line fuzzer's corpus: odd command lines (blanks, quotes, commas, more than
// seven arguments, "//" arguments, help and version spellings) must give a line without spaces
// and run RunMain to a clean end. Input layout: one byte of switches, then NUL-separated arguments,
// or with switch 0x20 one Windows command line; an argument starting with "@" holds the dialog
// answers. Switches: 0x01 debug, 0x02 lock held elsewhere, 0x04 no CUIT in the certificate,
// 0x08 a setting error, 0x10 represented CUIT set, 0x40 previous outputs present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/param_line.h"
#include "app/texts.h"
#include "app/vornpadron.h"
#include "common/settings.h"
#include "fuzz/param_line_input.h"
#include "platform/dialogs_script.h"
#include "platform/files.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;

constexpr const char* kOutputNames[] = {"vorncuit.csv",  "vorncuitimp.csv", "vorncuiterro.txt",      "pedido.xml",
                                        "respuesta.xml", "xmlrequest.xml",  "xmlrequestfirmado.xml", "xmlresponse.xml"};

TEST(ParamLineCorpusTest, EveryCorpusCommandLineRunsMain) {
  const std::filesystem::path corpus = std::filesystem::path(VORN_SOURCE_DIR) / "fuzz/corpus/param_line";
  const BuildStamp build = ThisBuild();
  size_t files = 0, queries = 0, helps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = Slurp(entry.path().string());
    const std::optional<fuzz::ParamLineInput> input = fuzz::DecodeParamLineInput(bytes);
    if (!input) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const unsigned switches = input->switches;
    const std::string& answers = input->answers;
    const std::vector<std::string> arguments = fuzz::ConfinedArguments(input->arguments);
    const std::string line = BuildParameterLine(arguments);
    EXPECT_EQ(line.find(' '), std::string::npos);
    ParamList params = SplitParameterLine(line);
    ApplyDefaults(params);

    test::TempDir dir;
    Spit("certif.pfx", "x");
    Spit("other.pfx", "x");
    std::filesystem::create_directory("out");
    const std::string out = NormaliseFolder(params[8]);
    if (switches & 0x40) {
      for (const char* name : kOutputNames) Spit(out + name, "previous");
    }
    ScriptDialogs dialogs(answers, "");
    Settings settings;
    if (switches & 0x10) settings.cuit_representada = "20123456786";
    MainDependencies deps;
    test::FakeClock clock;
    deps.services = {&dialogs, &clock, nullptr, &settings};
    deps.debug_variable = (switches & 0x01) ? "si" : "";
    deps.claim_single_instance = [switches](std::string*) {
      return switches & 0x02 ? InstanceClaim::kRunning : InstanceClaim::kClaimed;
    };
    deps.certificate_cuit = [switches](const std::string&, const std::string&) -> std::optional<std::string> {
      if (switches & 0x04) return std::nullopt;
      return "30712345674";
    };
    int query_calls = 0;
    bool outputs_left = false;
    deps.query = [&](const vorn::Run&, const std::string&, const std::string& cuit) {
      ++query_calls;
      EXPECT_FALSE(cuit.empty());
      for (const char* name : kOutputNames) outputs_left = outputs_left || FileExists(out + name);
    };
    if (switches & 0x08) deps.settings_errors = {"VALOR INVALIDO EN vornpadron.ini: timeout"};

    const int status = RunProgram(arguments, deps);

    // Status 1 for another run, or for a failure that the error file could not take (no such
    // output folder); every other end is 0.
    const std::filesystem::path error_folder = std::filesystem::path(out + "vorncuiterro.txt").parent_path();
    if (switches & 0x02) {
      EXPECT_EQ(status, 1);
    } else if (std::filesystem::is_directory(error_folder.empty() ? "." : error_folder)) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_LE(status, 1);
    }
    EXPECT_LE(query_calls, 1);
    EXPECT_FALSE(outputs_left);  // the previous run's results go before the query starts
    const bool asked_help = line.empty() || IsHelpRequest(params[0]);
    if (asked_help || IsVersionRequest(params[0])) {
      EXPECT_EQ(query_calls, 0);
      const std::string help_box = "info\t" + EscapeForLog(HelpTitle(kVersion, build)) + "\t";
      if (!(switches & 0x03) || (line.empty() && !(switches & 0x02))) {
        EXPECT_NE(dialogs.transcript().rfind(help_box), std::string::npos) << dialogs.transcript();
      }
    }
    queries += query_calls;
    helps += asked_help;
  }
  EXPECT_GT(files, 10u);
  // The corpus reaches both ends: the query and the help box.
  EXPECT_GT(queries, 0u);
  EXPECT_GT(helps, 0u);
}

}  // namespace
}  // namespace vorn
