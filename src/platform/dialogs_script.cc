#include "platform/dialogs_script.h"

#include <cstdio>

#include "platform/files.h"

namespace vorn {

std::string EscapeForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 0x80 up compare as positive and print as two hex digits: 0xF3
  // becomes \xf3, four characters plus the NUL in hex.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

ScriptDialogs::ScriptDialogs(const std::string& answers, std::string log_file) : log_file_(std::move(log_file)) {
  // Splitting an empty text would queue one empty answer instead of none.
  if (answers.empty()) return;
  size_t start = 0;
  // Empty pieces are kept: "yes,,12" queues "yes", "" and "12", and a trailing comma adds one more
  // empty answer.
  while (true) {
    size_t comma = answers.find(',', start);
    answers_.push_back(answers.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void ScriptDialogs::Log(const char* kind, const std::string& title, const std::string& text,
                        const std::string* answer) {
  std::string line = std::string(kind) + "\t" + EscapeForLog(title) + "\t" + EscapeForLog(text);
  if (answer) line += "\t" + EscapeForLog(*answer);
  line += "\n";
  transcript_ += line;
  if (log_file_.empty()) return;
  AppendToFile(log_file_, line, 0644);
}

std::optional<std::string> ScriptDialogs::NextAnswer() {
  if (answers_.empty()) return std::nullopt;
  std::string answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptDialogs::Info(const std::string& text, const std::string& title) { Log("info", title, text, nullptr); }

void ScriptDialogs::Exclamation(const std::string& text, const std::string& title) {
  Log("exclamation", title, text, nullptr);
}

bool ScriptDialogs::YesNo(const std::string& text, const std::string& title) {
  // Only the exact text "yes" counts; another entry, or an exhausted queue, means no.
  bool yes = NextAnswer() == "yes";
  const std::string answer = yes ? "yes" : "no";
  Log("yesno", title, text, &answer);
  return yes;
}

void ScriptDialogs::Stop(const std::string& text, const std::string& title) { Log("stop", title, text, nullptr); }

void ScriptDialogs::Alert(const std::string& text) { Log("alert", "", text, nullptr); }

std::optional<std::string> ScriptDialogs::Input(const std::string& title, const std::string& label,
                                                const std::string& initial, int max_chars) {
  std::optional<std::string> answer = NextAnswer();
  if (answer && answer->empty()) answer.reset();
  if (answer && static_cast<int>(answer->size()) > max_chars) answer->resize(static_cast<size_t>(max_chars));
  const std::string logged = answer.value_or("");
  Log("input", title, label, &logged);
  return answer;
}

}  // namespace vorn
