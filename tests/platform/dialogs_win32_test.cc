/*
 * Checks the real Windows dialogs by opening them and reading their windows back. A dialog holds
 * the calling thread until it is answered, so each test first starts a second thread that plays
 * the user: it finds the window by title, copies what it shows into a Seen, may type, and then
 * presses a button. The test joins that thread before it looks at the Seen, which keeps the two
 * from using it at once.
 */
#include "platform/dialogs_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vorn {
namespace {

// What a box showed, read back from its window.
struct Seen {
  // Stays false when no window with the title turned up in time; the tests assert it first,
  // because the other members then hold just their defaults.
  bool found = false;
  std::wstring title;
  std::wstring text;  // of the first static control with text
  bool topmost = false;
  HICON icon = nullptr;
  bool has_ok = false, has_yes = false, has_no = false, has_cancel = false;
  std::wstring ok_text, cancel_text;
};

// The buffer has one place more than the text for the closing zero. GetWindowTextW returns the
// length without that zero, and the resize cuts it off.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM data) {
  auto* seen = reinterpret_cast<Seen*>(data);
  wchar_t window_class[32] = L"";
  ::GetClassNameW(child, window_class, 32);
  // Returning TRUE keeps the enumeration going, so buttons and edit fields are passed over without
  // ending it.
  if (lstrcmpiW(window_class, L"Static") != 0) return TRUE;
  // Icon and text are both static controls. One without an icon answers null, which must not erase
  // an icon found earlier.
  if (HICON icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0))) seen->icon = icon;
  std::wstring text = WindowText(child);
  if (seen->text.empty() && !text.empty()) seen->text = text;
  return TRUE;
}

bool Shows(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  return item && ::IsWindowVisible(item);
}

// Waits for the dialog titled title, reads it, lets act type or press, and clicks answer.
void Answer(const std::wstring& title, int answer, Seen& seen, const std::function<void(HWND)>& act = {}) {
  HWND dialog = nullptr;
  // Looks up to 500 times with 10 ms between, about five seconds. A window can exist before it is
  // shown, so the loop also waits for it to be visible; otherwise the visibility of its buttons
  // would be read too early.
  for (int i = 0; i < 500 && !(dialog && ::IsWindowVisible(dialog)); ++i) {
    dialog = ::FindWindowW(L"#32770", title.c_str());
    ::Sleep(10);
  }
  if (!dialog) return;
  seen.found = true;
  seen.title = WindowText(dialog);
  seen.topmost = (::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  ::EnumChildWindows(dialog, ReadChild, reinterpret_cast<LPARAM>(&seen));
  seen.has_ok = Shows(dialog, IDOK);
  seen.has_yes = Shows(dialog, IDYES);
  seen.has_no = Shows(dialog, IDNO);
  seen.has_cancel = Shows(dialog, IDCANCEL);
  if (seen.has_ok) seen.ok_text = WindowText(::GetDlgItem(dialog, IDOK));
  if (seen.has_cancel) seen.cancel_text = WindowText(::GetDlgItem(dialog, IDCANCEL));
  // Typing comes after the window has been read and before the answer, so the Seen describes the
  // untouched dialog.
  if (act) act(dialog);
  // WM_CLOSE stands for the close box and is sent as its own message; other values are button ids,
  // sent as a click would send them. Posting returns at once, so this thread does not wait for the
  // dialog to close.
  if (answer == WM_CLOSE) {
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  } else {
    ::PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(answer), 0);
  }
}

class DialogsWin32Test : public testing::Test {
 protected:
  void SetUp() override {
    // Without a desktop (wine without a display) no window can be made: nothing to look at.
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A skip in SetUp also keeps the test body from running, so no thread is started to wait for a
    // window that cannot appear.
    if (!probe) GTEST_SKIP() << "no desktop to show windows on";
    ::DestroyWindow(probe);
  }
  std::unique_ptr<Dialogs> dialogs_ = MakeWin32Dialogs();
};

TEST_F(DialogsWin32Test, MessageBoxesShowTheExactTextTopmostWithTheirIconAndButtons) {
  struct Case {
    const char* kind;
    int icon;  // the system icon's resource number; 0: none
    bool yes_no;
    int answer;
    bool expected;
  } cases[] = {
      {"info", 0, false, IDOK, false},
      {"exclamation", 32515 /* IDI_WARNING */, false, IDOK, false},
      {"stop", 32513 /* IDI_ERROR */, false, IDOK, false},
      {"yesno", 32514 /* IDI_QUESTION */, true, IDYES, true},
      {"yesno", 32514, true, IDNO, false},
  };
  // Windows-1252 bytes that other code pages read differently, a ";" kept as it is, CR LF.
  const std::string text = "ERROR DE CONTRASE\321A;\x80 \x93x\x94\r\nL\xCDNEA 2";
  // The same text in UTF-16: byte D1 is Ñ, 80 is the euro sign, 93 and 94 are curly quotes and CD
  // is Í. A conversion through another code page would show different characters.
  const std::wstring wide_text = L"ERROR DE CONTRASE\u00D1A;\u20AC \u201Cx\u201D\r\nL\u00CDNEA 2";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.answer));
    const std::string title = std::string("VORNPADRON 2.0 \xBF") + c.kind;
    Seen seen;
    // The thread starts before the box opens, as the call that shows it does not return until
    // answered. The title is built in UTF-16 on its own, so the window is found only if byte BF
    // became ¿. The null last argument is needed because std::thread does not apply default
    // arguments, and it makes an empty function.
    std::thread user(Answer, L"VORNPADRON 2.0 \u00BF" + std::wstring(c.kind, c.kind + std::strlen(c.kind)), c.answer,
                     std::ref(seen), nullptr);
    bool result = false;
    if (std::string(c.kind) == "info") dialogs_->Info(text, title);
    if (std::string(c.kind) == "exclamation") dialogs_->Exclamation(text, title);
    if (std::string(c.kind) == "stop") dialogs_->Stop(text, title);
    if (c.yes_no) result = dialogs_->YesNo(text, title);
    user.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, wide_text);
    EXPECT_TRUE(seen.topmost);
    // System icons are shared, so loading the same one again gives the same handle and comparing
    // handles is enough.
    EXPECT_EQ(seen.icon, c.icon ? ::LoadIconW(nullptr, MAKEINTRESOURCEW(c.icon)) : nullptr);
    EXPECT_EQ(seen.has_yes, c.yes_no);
    EXPECT_EQ(seen.has_no, c.yes_no);
    EXPECT_EQ(seen.has_ok, !c.yes_no);
    // For the boxes without a question, result keeps its initial false, which is what their cases
    // expect.
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(DialogsWin32Test, AlertTurnsSemicolonsIntoLinesUnderAnEmptyTitle) {
  Seen seen;
  std::thread user(Answer, L"", IDOK, std::ref(seen), nullptr);
  dialogs_->Alert("ERROR AL RECUPERAR DATOS;20123456789");
  user.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, L"");
  // The semicolon becomes CR LF here, while the message boxes of the test above must show theirs
  // unchanged.
  EXPECT_EQ(seen.text, L"ERROR AL RECUPERAR DATOS\r\n20123456789");
  EXPECT_EQ(seen.icon, nullptr);
}

TEST_F(DialogsWin32Test, InputWindowTakesDigitsUpToTheFormatsLength) {
  const std::wstring title = L"Ingrese CUIT sin separadores";
  auto type = [](const char* keys) {
    // Selects everything in the field, so the first digit accepted replaces the initial "0", then
    // sends the characters one by one so that the field's own filter sees each. SendMessageW waits
    // for each to be handled, so the typing is complete before the answer is posted.
    return [keys](HWND dialog) {
      HWND field = ::GetDlgItem(dialog, 100);
      ::SendMessageW(field, EM_SETSEL, 0, -1);
      for (const char* k = keys; *k; ++k) ::SendMessageW(field, WM_CHAR, static_cast<WPARAM>(*k), 0);
    };
  };
  struct Case {
    const char* keys;
    int answer;
    // No value means the user cancelled, by button or close box, even though digits had been
    // typed. An unfinished number is still returned: ten digits come back as ten, so the length is
    // a limit and not a requirement.
    std::optional<std::string> expected;
  } cases[] = {
      {"20-1234a5678-9", IDOK, "20123456789"},                                           // only digits are taken
      {"2012345678901", IDOK, "20123456789"},                                            // eleven at most
      {"2012345678", IDOK, "2012345678"},      {"", IDOK, "0"},                          // the initial value, confirmed
      {"20123456789", IDCANCEL, std::nullopt}, {"20123456789", WM_CLOSE, std::nullopt},  // the close box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.answer));
    Seen seen;
    // Empty keys must leave the field untouched, so that Ok returns the initial "0"; type would
    // select the text even with nothing to send.
    std::thread user(Answer, title, c.answer, std::ref(seen),
                     std::string(c.keys).empty() ? std::function<void(HWND)>() : type(c.keys));
    std::optional<std::string> value = dialogs_->Input("Ingrese CUIT sin separadores", "CUIT", "0", 11);
    user.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, L"CUIT");
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(seen.ok_text, L"Ok");
    EXPECT_EQ(seen.cancel_text, L"Cancel");
    EXPECT_EQ(value, c.expected);
  }
}

}  // namespace
}  // namespace vorn
