#include "platform/document_opener.h"

#include <windows.h>
// The shell's headers need the declarations of windows.h before them.
#include <objbase.h>
#include <shellapi.h>

#include "platform/text_win32.h"

namespace vorn {
namespace {

class ShellOpener final : public DocumentOpener {
 public:
  // The shell's "open" verb for the file's type, in a normal window; the viewer is started and
  // not waited for, since the run ends right after the download.
  void Open(const std::string& path) override {
    // The verb may be carried out by a shell extension, which needs COM on this thread.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring file = WideFromAnsi(path);
    ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) ::CoUninitialize();
  }
};

}  // namespace

DocumentOpener& SystemDocumentOpener() {
  static ShellOpener opener;
  return opener;
}

}  // namespace vorn
