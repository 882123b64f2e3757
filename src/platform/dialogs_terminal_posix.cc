// The terminal backend: for runs without a display. Boxes go to standard error; questions are
// asked on the controlling terminal when there is one and answered No / Cancel at once otherwise,
// so an unattended run never blocks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/codepage.h"
#include "platform/dialogs_factory.h"

namespace vorn {
namespace {

std::string ForTerminal(const std::string& text) {
  std::string lines;
  for (char c : text)
    if (c != '\r') lines += c;
  return Cp1252ToUtf8(lines);
}

class TerminalDialogs final : public Dialogs {
 public:
  void Info(const std::string& text, const std::string& title) override { Show("INFO", title, text); }
  void Exclamation(const std::string& text, const std::string& title) override { Show("ATENCION", title, text); }
  void Stop(const std::string& text, const std::string& title) override { Show("ERROR", title, text); }
  void Alert(const std::string& text) override {
    std::string lines = text;
    for (char& c : lines)
      if (c == ';') c = '\n';
    Show("AVISO", "", lines);
  }

  bool YesNo(const std::string& text, const std::string& title) override {
    Show("PREGUNTA", title, text);
    std::string answer;
    if (!Ask("[S/N] ", answer)) return false;
    return answer == "S" || answer == "s" || answer == "Y" || answer == "y";
  }

  std::optional<std::string> Input(const std::string& title, const std::string& label, const std::string& initial,
                                   int max_chars) override {
    Show("ENTRADA", title, "");
    std::string answer;
    if (!Ask(ForTerminal(label) + ": ", answer) || answer.empty()) return std::nullopt;
    if (static_cast<int>(answer.size()) > max_chars) answer.resize(static_cast<size_t>(max_chars));
    return answer;
  }

 private:
  static void Show(const char* kind, const std::string& title, const std::string& text) {
    std::string out = std::string("[") + kind + "] " + ForTerminal(title) + "\n";
    if (!text.empty()) out += ForTerminal(text) + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
    (void)ignored;
  }

  // Reads one line from the controlling terminal; false without one.
  static bool Ask(const std::string& prompt, std::string& answer) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t ignored = ::write(fd, prompt.data(), prompt.size());
    (void)ignored;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    ::close(fd);
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return true;
  }
};

}  // namespace

std::unique_ptr<Dialogs> MakeTerminalDialogs() { return std::make_unique<TerminalDialogs>(); }

}  // namespace vorn
