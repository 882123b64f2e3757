// The script dialog backend, for tests and unattended runs: every box is appended to a log, one
// line per box, and yes/no and input answers are taken in order from a list.
#ifndef VORN_PLATFORM_DIALOGS_SCRIPT_H_
#define VORN_PLATFORM_DIALOGS_SCRIPT_H_

#include <deque>
#include <string>

#include "platform/dialogs.h"

namespace vorn {

class ScriptDialogs final : public Dialogs {
 public:
  // answers: comma-separated ("yes", "no", or a typed value; empty means Cancel).
  // log_file: where each box is appended; empty keeps the transcript in memory only.
  ScriptDialogs(const std::string& answers, std::string log_file);

  void Info(const std::string& text, const std::string& title) override;
  void Exclamation(const std::string& text, const std::string& title) override;
  bool YesNo(const std::string& text, const std::string& title) override;
  void Stop(const std::string& text, const std::string& title) override;
  void Alert(const std::string& text) override;
  std::optional<std::string> Input(const std::string& title, const std::string& label, const std::string& initial,
                                   int max_chars) override;

  // Every line logged so far, LF-terminated.
  const std::string& transcript() const { return transcript_; }

 private:
  void Log(const char* kind, const std::string& title, const std::string& text, const std::string* answer);
  std::optional<std::string> NextAnswer();

  std::deque<std::string> answers_;
  std::string log_file_;
  std::string transcript_;
};

// Escapes \ CR LF TAB and every other byte below 0x20 or from 0x7F up, as the log shows them.
std::string EscapeForLog(const std::string& text);

}  // namespace vorn

#endif  // VORN_PLATFORM_DIALOGS_SCRIPT_H_
