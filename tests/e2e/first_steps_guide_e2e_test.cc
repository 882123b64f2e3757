// The first-steps guide (docs/primeros-pasos.md), followed line by line against the simulator: every
// program line of its code blocks is run in order, as written (its Windows folder C:\afip\ is this
// test's folder), AFIP's portal steps between them are done on the simulator's portals, and every
// /DIAG report line the guide quotes must be in the report of the /DIAG line before it. A guide
// whose lines no longer work fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_common.h"
#include "sim/sim_client.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr const char* kProgram = "vornpadron.exe ";
constexpr const char* kWindowsFolder = "C:\\afip\\";
constexpr const char* kService = "ws_sr_constancia_inscripcion";

// A program line of the guide and the /DIAG report lines the guide quotes after it.
struct Step {
  std::string line;
  std::vector<std::string> report;
};

std::vector<Step> GuideSteps(const std::string& guide) {
  std::vector<Step> steps;
  bool in_block = false;
  for (const std::string& text : e2e::Lines(guide)) {
    if (text.rfind("```", 0) == 0) {
      in_block = !in_block;
    } else if (in_block && text.rfind(kProgram, 0) == 0) {
      steps.push_back({text.substr(std::string(kProgram).size()), {}});
    } else if (in_block && !steps.empty() && (text.rfind("OK    ", 0) == 0 || text.rfind("FALLA ", 0) == 0)) {
      steps.back().report.push_back(text);
    }
  }
  return steps;
}

// The line's Windows names as names in folder.
std::string InFolder(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find(kWindowsFolder)) != std::string::npos;) {
    text.replace(at, std::string(kWindowsFolder).size(), folder + "/");
  }
  for (char& c : text) c = c == '\\' ? '/' : c;
  return text;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

class FirstStepsGuideTest : public e2e::SimFolderTest {
 protected:
  // What the user does on AFIP's portal before a /PFX line: the request /CSR made goes up, the
  // certificate comes back under the name the /PFX line reads, and it is authorized for the
  // service. The guide names its files -homo and -prod after the environment.
  void Portal(const std::vector<std::string>& pfx_fields) {
    const std::string input = pfx_fields.at(7);
    const std::string certificate = input + "/" + pfx_fields.at(1);
    const std::string base = std::filesystem::path(pfx_fields.at(2)).stem().string();
    const std::string environment = base.find("-prod") != std::string::npos ? "produccion" : "homologacion";
    const HttpsReply issued = HttpsPost(sim_.port(), sim_.ca_file(), "/portal/" + environment + "/certificado",
                                        Slurp(input + "/" + base + ".csr"), {});
    ASSERT_EQ(issued.status, 200) << issued.body;
    Spit(certificate, issued.body);
    const HttpsReply related = HttpsPost(
        sim_.port(), sim_.ca_file(), "/portal/" + environment + "/autorizacion?servicio=" + kService, issued.body, {});
    ASSERT_EQ(related.status, 200) << related.body;
  }
};

TEST_F(FirstStepsGuideTest, EveryLineOfTheGuideDoesWhatTheGuideSays) {
  const std::vector<Step> steps = GuideSteps(Slurp(std::string(VORN_SOURCE_DIR) + "/docs/primeros-pasos.md"));
  ASSERT_GE(steps.size(), 8u) << "the guide's program lines were not found";
  const std::string folder = dir_.file("afip");
  std::filesystem::create_directories(folder + "/entrada");
  std::filesystem::create_directories(folder + "/salida");
  int queries = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const std::string line = InFolder(step.line, folder);
    const std::vector<std::string> fields = Fields(line);
    if (fields.at(0) == "/PFX") Portal(fields);
    const std::string report_file = fields.at(8) + "/vorndiag.txt";
    std::filesystem::remove(report_file);

    const ProgramRun run = RunProgram({line}, folder, sim_.ProgramEnvironment());
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.output, "");
    if (fields.at(0) == "/DIAG") {
      const std::vector<std::string> report = e2e::Lines(Slurp(report_file));
      for (const std::string& quoted : step.report) {
        EXPECT_NE(std::find(report.begin(), report.end(), InFolder(quoted, folder)), report.end())
            << "not in the report: " << quoted << "\n"
            << Slurp(report_file);
      }
      continue;
    }
    EXPECT_EQ(run.exit_status, 0) << run.ui_log;
    if (fields.at(0) == "0" || fields.at(0) == "1") {
      ++queries;
      EXPECT_NE(Slurp(fields.at(8) + "/vorncuit.csv").find(fields.at(6)), std::string::npos) << run.ui_log;
    }
  }
  EXPECT_EQ(queries, 2);  // the first query in homologation and the first in production
}

}  // namespace
}  // namespace vorn::test
