#include "platform/dialogs_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/text_win32.h"

namespace vorn {
namespace {

constexpr WORD kFieldId = 100;
constexpr WORD kNoId = 0xFFFF;
constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;

// The texts are Windows-1252 whatever the machine's code page; a message box shows CR LF as a
// line break and nothing else specially (no "&" mnemonics in its text). Without an owner window a
// system-modal box blocks nothing more than an ordinary one, but it is always made topmost, where
// some implementations of the system's calls ignore MB_TOPMOST alone.
int Message(const std::string& text, const std::string& title, UINT kind) {
  std::wstring wide_text = WideFromCp1252(text), wide_title = WideFromCp1252(title);
  return ::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(),
                       kind | MB_TOPMOST | MB_SYSTEMMODAL | MB_SETFOREGROUND);
}

// A dialog template in memory (the layout a resource file would hold): a DLGTEMPLATE header,
// then one DLGITEMTEMPLATE per control, each on a DWORD boundary.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD ex_style, short cx, short cy, const std::wstring& title, WORD point_size,
                 const wchar_t* font) {
    AddDword(style);
    AddDword(ex_style);
    count_at_ = words_.size();
    words_.insert(words_.end(), {0, 0, 0, static_cast<WORD>(cx), static_cast<WORD>(cy)});  // cdit, x, y
    words_.insert(words_.end(), {0, 0});                                                   // no menu, own class
    AddString(title);
    words_.push_back(point_size);
    AddString(font);
  }

  void AddControl(DWORD style, short x, short y, short cx, short cy, WORD id, WORD window_class,
                  const std::wstring& text) {
    if (words_.size() % 2 != 0) words_.push_back(0);
    AddDword(style | WS_CHILD | WS_VISIBLE);
    AddDword(0);
    words_.insert(words_.end(), {static_cast<WORD>(x), static_cast<WORD>(y), static_cast<WORD>(cx),
                                 static_cast<WORD>(cy), id, 0xFFFF, window_class});
    AddString(text);
    words_.push_back(0);  // no creation data
    ++words_[count_at_];
  }

  // The vector's storage is aligned for any type, so the header starts on a DWORD boundary.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void AddDword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void AddString(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }

  std::vector<WORD> words_;
  size_t count_at_ = 0;
};

struct InputState {
  std::wstring initial;
  int max_chars = 0;
  std::wstring value;
};

INT_PTR CALLBACK InputProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const auto* state = reinterpret_cast<const InputState*>(lparam);
      if (state->max_chars > 0) ::SendDlgItemMessageW(dialog, kFieldId, EM_SETLIMITTEXT, state->max_chars, 0);
      ::SetDlgItemTextW(dialog, kFieldId, state->initial.c_str());
      ::SetForegroundWindow(dialog);
      // TRUE: the field, first in tab order, gets the focus with its text selected, so typing
      // replaces the initial 0.
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        auto* state = reinterpret_cast<InputState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = ::GetDlgItem(dialog, kFieldId);
        state->value.assign(static_cast<size_t>(::GetWindowTextLengthW(field)) + 1, L'\0');
        int n = ::GetWindowTextW(field, state->value.data(), static_cast<int>(state->value.size()));
        state->value.resize(static_cast<size_t>(n > 0 ? n : 0));
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {  // also the close box and Escape
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

class Win32Dialogs final : public Dialogs {
 public:
  void Info(const std::string& text, const std::string& title) override { Message(text, title, MB_OK); }
  void Exclamation(const std::string& text, const std::string& title) override {
    Message(text, title, MB_OK | MB_ICONWARNING);
  }
  bool YesNo(const std::string& text, const std::string& title) override {
    return Message(text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void Stop(const std::string& text, const std::string& title) override { Message(text, title, MB_OK | MB_ICONERROR); }
  void Alert(const std::string& text) override {
    std::string lines;
    for (char c : text) lines += c == ';' ? std::string("\r\n") : std::string(1, c);
    Message(lines, "", MB_OK);
  }

  std::optional<std::string> Input(const std::string& title, const std::string& label, const std::string& initial,
                                   int max_chars) override {
    // Dialog units; the font is the dialog font of the system.
    DialogTemplate form(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_SETFOREGROUND,
                        WS_EX_TOPMOST, 200, 56, WideFromCp1252(title), 8, L"MS Shell Dlg");
    form.AddControl(SS_LEFT, 10, 12, 50, 10, kNoId, kStaticClass, WideFromCp1252(label));
    form.AddControl(WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 62, 10, 128, 13, kFieldId, kEditClass, L"");
    form.AddControl(WS_TABSTOP | BS_DEFPUSHBUTTON, 86, 34, 50, 14, IDOK, kButtonClass, L"Ok");
    form.AddControl(WS_TABSTOP | BS_PUSHBUTTON, 140, 34, 50, 14, IDCANCEL, kButtonClass, L"Cancel");

    InputState state{WideFromCp1252(initial), max_chars, {}};
    INT_PTR pressed = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), nullptr, InputProc,
                                                reinterpret_cast<LPARAM>(&state));
    if (pressed != IDOK) return std::nullopt;
    return Cp1252FromWide(state.value);
  }
};

}  // namespace

std::unique_ptr<Dialogs> MakeWin32Dialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace vorn
