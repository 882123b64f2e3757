// The terminal backend on Windows: boxes go to standard error; questions are asked on the
// console when the program has one and answered No / Cancel at once otherwise, so an unattended
// run never blocks.
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/codepage.h"
#include "platform/dialogs_factory.h"
#include "platform/text_win32.h"

namespace vorn {
namespace {

class Console {
 public:
  // The console of the process, whatever its standard streams were redirected to; none when the
  // program was started without one.
  Console()
      : in_(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr)),
        out_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {}
  ~Console() {
    if (in_ != INVALID_HANDLE_VALUE) ::CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE) ::CloseHandle(out_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Reads one line typed after the prompt; false without a console.
  bool Ask(const std::wstring& prompt, std::wstring& answer) {
    if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    ::WriteConsoleW(out_, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    wchar_t buffer[256];
    DWORD n = 0;
    while (::ReadConsoleW(in_, buffer, 256, &n, nullptr) && n > 0) {
      answer.append(buffer, n);
      if (answer.find(L'\n') != std::wstring::npos) break;
    }
    answer.erase(std::min(answer.find_first_of(L"\r\n"), answer.size()));
    return true;
  }

 private:
  HANDLE in_;
  HANDLE out_;
};

class TerminalDialogs final : public Dialogs {
 public:
  void Info(const std::string& text, const std::string& title) override { Show("INFO", title, text); }
  void Exclamation(const std::string& text, const std::string& title) override { Show("ATENCION", title, text); }
  void Stop(const std::string& text, const std::string& title) override { Show("ERROR", title, text); }
  void Alert(const std::string& text) override {
    std::string lines;
    for (char c : text) lines += c == ';' ? std::string("\r\n") : std::string(1, c);
    Show("AVISO", "", lines);
  }

  bool YesNo(const std::string& text, const std::string& title) override {
    Show("PREGUNTA", title, text);
    std::wstring answer;
    if (!Console().Ask(L"[S/N] ", answer)) return false;
    return answer == L"S" || answer == L"s" || answer == L"Y" || answer == L"y";
  }

  std::optional<std::string> Input(const std::string& title, const std::string& label, const std::string& initial,
                                   int max_chars) override {
    Show("ENTRADA", title, "");
    std::wstring answer;
    if (!Console().Ask(WideFromCp1252(label) + L": ", answer) || answer.empty()) return std::nullopt;
    std::string typed = Cp1252FromWide(answer);
    if (static_cast<int>(typed.size()) > max_chars) typed.resize(static_cast<size_t>(max_chars));
    return typed;
  }

 private:
  // A console shows the exact characters; a redirected stream gets UTF-8, as on other systems.
  static void Show(const char* kind, const std::string& title, const std::string& text) {
    std::string out = std::string("[") + kind + "] " + title + "\r\n";
    if (!text.empty()) out += text + "\r\n";
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(err, &mode)) {
      std::wstring wide = WideFromCp1252(out);
      ::WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      std::string utf8 = Cp1252ToUtf8(out);
      ::WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
  }
};

}  // namespace

std::unique_ptr<Dialogs> MakeTerminalDialogs() { return std::make_unique<TerminalDialogs>(); }

}  // namespace vorn
