// A run for in-process tests: parameters as a plain homologation query in the current folder
// would have them, script dialogs, a fake clock and HTTP client, default settings and the run's
// report. Set params, settings and the dialogs' answers before the first run().
#ifndef VORN_TESTS_SUPPORT_TEST_RUN_H_
#define VORN_TESTS_SUPPORT_TEST_RUN_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/dialogs_script.h"
#include "platform/document_opener.h"
#include "report/run.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"

namespace vorn::test {

inline constexpr char kTestVersion[] = "VORNPADRON 2.0 20200922";

// Remembers what it was asked to open, and opens nothing.
class RecordingOpener final : public DocumentOpener {
 public:
  void Open(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

class TestRun {
 public:
  explicit TestRun(const std::string& answers = "") : dialogs_(std::make_unique<ScriptDialogs>(answers, "")) {
    params.version = kTestVersion;
    params.records_file = "vorncuit.csv";
    params.taxes_file = "vorncuitimp.csv";
    params.error_file = "vorncuiterro.txt";
  }
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  // New dialogs answering with answers, and a new report; the boxes so far are forgotten.
  void Answers(const std::string& answers) {
    dialogs_ = std::make_unique<ScriptDialogs>(answers, "");
    run_.reset();
    report_.reset();
  }

  // The run as the program's steps see it, made on the first call.
  const Run& run() {
    if (!run_) {
      services_ = {dialogs_.get(), &clock, &http, &settings, &opener};
      report_.emplace(*dialogs_, params.version, params.error_file);
      run_.emplace(Run{params, services_, *report_});
    }
    return *run_;
  }

  const std::string& transcript() const { return dialogs_->transcript(); }
  bool line_lost() const { return report_ && report_->line_lost(); }

  RunParameters params;
  Settings settings;
  FakeClock clock;
  FakeHttp http;
  RecordingOpener opener;

 private:
  std::unique_ptr<ScriptDialogs> dialogs_;
  Services services_;
  std::optional<RunReport> report_;
  std::optional<Run> run_;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TEST_RUN_H_
