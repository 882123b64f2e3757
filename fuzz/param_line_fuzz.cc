// Feeds arbitrary command lines to the parameter-line rules and to RunMain.
//
// Input: see param_line_input.h. RunMain deletes files in the folders of positions 8 and 9 and
// looks for the file of position 3, so before it runs those positions are brought back inside the
// scratch folder (ConfinedArguments).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/param_line.h"
#include "app/texts.h"
#include "app/vornpadron.h"
#include "common/settings.h"
#include "common/text.h"
#include "param_line_input.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

using vorn::ParamList;

// Checks the parameter-line functions one at a time against properties recomputed here, then runs
// the whole program on the same arguments with scripted dialogs, a fixed clock and a fake lock,
// certificate reader and query. A failed Check traps, which the fuzzer sees as a crash.
// LLVMFuzzerInitialize has to come first, since it enters the scratch folder and makes the entries
// named in kKept. Each input that gets as far as RunMain ends with ClearScratchFolder, so its
// files do not reach the next one.
constexpr const char* kOutputNames[] = {"vorncuit.csv",  "vorncuitimp.csv", "vorncuiterro.txt",      "pedido.xml",
                                        "respuesta.xml", "xmlrequest.xml",  "xmlrequestfirmado.xml", "xmlresponse.xml"};
// These survive between inputs, though out is emptied. They must match what LLVMFuzzerInitialize
// creates, as that runs once and other entries are deleted after an input.
const std::vector<std::string> kKept = {"certif.pfx", "other.pfx", "out"};

[[noreturn]] void Fail() { __builtin_trap(); }
// The instant ErrorLog.htm entries are dated with: any will do.
class FixedClock final : public vorn::Clock {
 public:
  std::int64_t NowMillis() const override { return 1715346000000; }
};

void Check(bool condition) {
  if (!condition) Fail();
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Join(const ParamList& params) {
  std::string line;
  for (int i = 0; i < vorn::kPositions; ++i) line += (i ? "," : "") + params[i];
  return line;
}

// Quotes must not reach an argument, and splitting must not add characters. Without quotes the
// arguments have to be made of the non-blank characters in order: "a  b c" gives "abc" on both
// sides. A quote may protect blanks, so a line with one stops at the length check.
void CheckWindowsSplit(std::string_view command_line, const std::vector<std::string>& arguments) {
  size_t total = 0;
  for (const std::string& a : arguments) {
    Check(a.find('"') == std::string::npos);
    total += a.size();
  }
  Check(total <= command_line.size());
  if (command_line.find('"') != std::string_view::npos) return;
  std::string words;
  for (char c : command_line)
    if (!vorn::IsBlankChar(c)) words += c;
  std::string joined;
  for (const std::string& a : arguments) {
    Check(!a.empty());
    for (char c : a) Check(!vorn::IsBlankChar(c));
    joined += a;
  }
  Check(joined == words);
}

void CheckLine(const std::vector<std::string>& arguments, const std::string& line) {
  Check(line.find(' ') == std::string::npos);
  Check(line.empty() || (!vorn::IsBlankChar(line.front()) && !vorn::IsBlankChar(line.back())));
  size_t total = 0;
  for (const std::string& a : arguments) total += a.size();
  Check(line.size() <= total);
}

void CheckSplit(const std::string& line, const ParamList& params) {
  // The positions joined again give the line up to its eleventh comma, the missing positions
  // empty.
  size_t end = 0;
  // The loop stops at the eleventh comma or at the end of the line, so text past position 11 is
  // left out of the comparison.
  int commas = 0;
  while (end < line.size() && !(line[end] == ',' && ++commas == vorn::kPositions)) ++end;
  // Example: "1,2,3" has 2 commas, so 10 - 2 = 8 are added to match the ten that Join writes. With
  // eleven commas, min keeps the result at 0.
  const int missing = vorn::kPositions - 1 - std::min(commas, vorn::kPositions - 1);
  Check(Join(params) == line.substr(0, end) + std::string(static_cast<size_t>(missing), ','));

  ParamList filled = params;
  vorn::ApplyDefaults(filled);
  for (int i = 0; i < vorn::kPositions; ++i) {
    if (!params[i].empty()) Check(filled[i] == params[i]);
  }
  // These positions must have a value once defaults are applied. Position 1 must stay as given,
  // even when empty.
  for (int position : {3, 4, 5, 6, 11}) Check(!filled[position - 1].empty());
  Check(filled[0] == params[0]);

  // Ten labelled lines; the password only ever as its mask.
  const std::string summary = vorn::DebugSummary(filled);
  // A line break inside a parameter would add lines to the summary and upset the count, so such
  // input skips the layout checks.
  bool plain = true;
  for (const std::string& p : filled) plain = plain && p.find_first_of("\r\n") == std::string::npos;
  if (plain) {
    std::vector<std::string_view> lines;
    std::string_view rest = summary;
    for (size_t at; (at = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(at + 2))
      lines.push_back(rest.substr(0, at));
    lines.push_back(rest);
    Check(lines.size() == 10);
    // The label column is 25 wide and ": " follows, so each value starts at offset 27.
    for (std::string_view l : lines) Check(l.size() >= 27 && l.substr(25, 2) == ": ");
    Check(lines[8].substr(27) == (filled[9].empty() ? "" : "********"));
  }
}

// Case and surrounding spaces must not change the answer, and a value taken as a request may hold
// only blanks and the listed characters. IsYes is stricter: "S", "s" and "Ss" pass, "SS" and "sS"
// do not.
void CheckRequests(std::string_view value) {
  const std::string v(value);
  for (auto rule : {vorn::IsHelpRequest, vorn::IsVersionRequest}) {
    const bool asked = rule(v);
    Check(rule(LowerAscii(v)) == asked);
    Check(rule("  " + v + "  ") == asked);
    if (asked) {
      for (char c : v)
        Check(vorn::IsBlankChar(c) ||
              std::string_view("/|?HhAaYyUuDdVvEeRrSsIiOoNn").find(c) != std::string_view::npos);
    }
  }
  Check(vorn::IsYes(v) == (v == "S" || v == "s" || v == "Ss"));
}

// Names shorter than two characters come back unchanged, so "a" gets no slash, while "out" must
// become "out/". A second pass must change nothing.
void CheckFolder(const std::string& folder) {
  const std::string normal = vorn::NormaliseFolder(folder);
  if (folder.size() < 2) {
    Check(normal == folder);
    return;
  }
  Check(normal.starts_with(folder) && normal.size() <= folder.size() + 1 && normal.back() == '/');
  Check(vorn::NormaliseFolder(normal) == normal);
}

struct QueryCall {
  int count = 0;
  std::string cuit, represented;
  vorn::RunParameters params;
  bool outputs_left = false;
};

void RunMain(std::vector<std::string> arguments, std::uint8_t switches, const std::string& answers) {
  arguments = vorn::fuzz::ConfinedArguments(std::move(arguments));
  const std::string line = vorn::BuildParameterLine(arguments);
  ParamList params = vorn::SplitParameterLine(line);
  // Replaced positions go through building and splitting again, so the result is tested once more
  // before the program can delete files.
  if (!vorn::fuzz::Confined(params)) return;
  vorn::ApplyDefaults(params);

  const std::string out_folder = vorn::NormaliseFolder(params[8]);
  bool outputs_present = switches & 0x40;
  if (outputs_present) {
    for (const char* name : kOutputNames) {
      std::ofstream(out_folder + name) << "previous";
      // Opening fails silently when the folder does not exist; the flag then drops, and the later
      // test that old outputs were kept is skipped.
      outputs_present = outputs_present && vorn::FileExists(out_folder + name);
    }
  }

  const bool debug = switches & 0x01;
  vorn::ScriptDialogs dialogs(answers, "");
  vorn::Settings settings;
  if (switches & 0x10) settings.cuit_representada = "20123456786";

  QueryCall call;
  vorn::MainDependencies deps;
  const FixedClock clock;
  deps.services = {&dialogs, &clock, nullptr, &settings};
  deps.debug_variable = debug ? "si" : "";
  deps.claim_single_instance = [switches](std::string*) {
    return switches & 0x02 ? vorn::InstanceClaim::kRunning : vorn::InstanceClaim::kClaimed;
  };
  // Differs from the CUIT in the settings, so the check on represented can tell which source was
  // used.
  deps.certificate_cuit = [switches](const std::string&, const std::string&) -> std::optional<std::string> {
    if (switches & 0x04) return std::nullopt;
    return "30712345674";
  };
  deps.query = [&call, &out_folder](const vorn::Run& run, const std::string& represented, const std::string& cuit) {
    ++call.count;
    call.cuit = cuit;
    call.represented = represented;
    call.params = run.params;
    for (const char* name : kOutputNames) call.outputs_left = call.outputs_left || vorn::FileExists(out_folder + name);
  };
  if (switches & 0x08) deps.settings_errors = {"VALOR INVALIDO EN vornpadron.ini: timeout"};

  const int status = vorn::RunProgram(arguments, deps);

  const std::string& transcript = dialogs.transcript();
  // In debug mode a run with a non-empty line counts as declined unless the transcript shows some
  // dialog answered yes.
  const bool debug_declined = debug && !line.empty() && transcript.find("\tyes\n") == std::string::npos;
  bool outputs_kept = true;
  for (const char* name : kOutputNames) outputs_kept = outputs_kept && vorn::FileExists(out_folder + name);

  if (switches & 0x02) {
    Check(status == 1 && call.count == 0 && transcript == "stop\t\tProgram is already running!\n");
  } else {
    // 1 also for a failure that the error file could not take (no such output folder).
    const std::filesystem::path error_folder = std::filesystem::path(out_folder + "vorncuiterro.txt").parent_path();
    // An output folder of "a" gives the path "avorncuiterro.txt", whose parent is empty and means
    // the current folder.
    const bool error_file_possible = std::filesystem::is_directory(error_folder.empty() ? "." : error_folder);
    // The certificate modes end with 2 when they refuse (here: bad settings, or no mode given).
    const bool enroll = vorn::IsCsrRequest(params[0]) || vorn::IsPfxRequest(params[0]);
    Check((status == 0 || (status == 1 && !error_file_possible) || (enroll && status == 2)) && call.count <= 1);
  }
  // An empty line counts as a help request, and help wins over version.
  const bool help = line.empty() || vorn::IsHelpRequest(params[0]);
  const bool version = !help && vorn::IsVersionRequest(params[0]);
  if (!(switches & 0x02) && !debug_declined && (help || version)) {
    const vorn::BuildStamp build = vorn::ThisBuild();
    const std::string title = vorn::HelpTitle(vorn::kVersion, build);
    const std::string text = help ? vorn::HelpText(vorn::kVersion, build) : vorn::VersionText(vorn::kVersion, build);
    Check(transcript.ends_with("info\t" + vorn::EscapeForLog(title) + "\t" + vorn::EscapeForLog(text) + "\n"));
  }
  // These runs must end before the query and leave the previous outputs in place.
  if (help || version || debug_declined || (switches & 0x02)) {
    Check(call.count == 0);
    if (outputs_present) Check(outputs_kept);
  }
  if (call.count == 1) {
    // Nothing of the previous run is left when the query starts.
    Check(!call.outputs_left);
    Check(!(switches & 0x08) && !call.cuit.empty());
    // Only the exact text "1" selects production; other values mean homologation.
    Check(call.params.environment ==
          (params[0] == "1" ? vorn::Environment::kProduction : vorn::Environment::kHomologation));
    // Just the exact "S" counts here, unlike IsYes, which also takes "s".
    Check(call.params.fetch_constancia == (params[4] == "S") && call.params.open_constancia == (params[5] == "S"));
    // A represented CUIT in the settings wins over the one in the certificate.
    Check(call.represented == ((switches & 0x10) ? "20123456786" : "30712345674"));
    // Whatever the line or the window gave, only the eleven digits of a CUIT reach the query.
    Check(call.cuit.size() == 11 && call.cuit.find_first_not_of("0123456789") == std::string::npos);
  }
}

}  // namespace

// libFuzzer calls this once before the first input. The folder is entered first because the names
// below are relative.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vorn::fuzz::EnterScratchFolder(argc, argv);
  std::ofstream("certif.pfx") << "not a certificate";
  std::ofstream("other.pfx") << "not a certificate";
  std::filesystem::create_directory("out");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<vorn::fuzz::ParamLineInput> input =
      vorn::fuzz::DecodeParamLineInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  // Split again from the raw text, because the decoded arguments have lost the program's own word
  // and perhaps the dialog answers.
  if (input->windows_line()) CheckWindowsSplit(input->rest, vorn::SplitWindowsCommandLine(input->rest));
  std::vector<std::string>& arguments = input->arguments;

  const std::string line = vorn::BuildParameterLine(arguments);
  CheckLine(arguments, line);
  const ParamList params = vorn::SplitParameterLine(line);
  CheckSplit(line, params);
  for (const std::string& p : params) {
    CheckRequests(p);
    CheckFolder(p);
  }

  RunMain(arguments, input->switches, input->answers);
  vorn::fuzz::ClearScratchFolder(kKept);
  return 0;
}
