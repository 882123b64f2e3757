#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/text_win32.h"
#include "platform/work_folder.h"

namespace vorn {
namespace {

// The user's temporary folder, without its trailing separator; empty when the system has none.
std::wstring TempPathWide() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n > buffer.size()) {
    buffer.resize(n + 1);
    n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (n == 0 || n >= buffer.size()) return {};
  std::wstring path(buffer.data(), n);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Every file name of the run is an ANSI code page text (the tool gets it on its command line):
// a user folder whose name that code page cannot spell is reached by its short form.
std::string AnsiPath(const std::wstring& path) {
  const std::string ansi = AnsiFromWide(path);
  if (WideFromAnsi(ansi) == path) return ansi;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD n = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n > buffer.size()) {
    buffer.resize(n + 1);
    n = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return {};
  const std::wstring short_path(buffer.data(), n);
  const std::string short_ansi = AnsiFromWide(short_path);
  return WideFromAnsi(short_ansi) == short_path ? short_ansi : std::string();
}

// Twelve characters that nobody can guess, so that another program cannot have made the folder
// first (CreateDirectory refuses a name that is taken anyway; this keeps the retries few).
std::wstring RandomName() {
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[12];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    static unsigned counter = 0;
    const unsigned long long mix = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                                   ::GetTickCount64() ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> ((i * 5) % 64));
  }
  std::wstring name;
  for (unsigned char r : random) name += kChars[r % (sizeof kChars / sizeof kChars[0] - 1)];
  return name;
}

// A security descriptor whose only entry gives this user full access, passed on to everything
// made inside and not widened by the parent's entries. The user's temporary folder is already
// private on a usual system; this also holds when it is a shared one (C:\Windows\Temp).
class OwnerOnlyDescriptor {
 public:
  OwnerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    const bool got = ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    ::CloseHandle(token);
    if (!got) return;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) return;
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
    ::LocalFree(sid);
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
  }
  ~OwnerOnlyDescriptor() {
    if (descriptor_) ::LocalFree(descriptor_);
  }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

  // nullptr when it could not be made: the folder then takes what its parent passes on.
  SECURITY_ATTRIBUTES* attributes() {
    if (!descriptor_) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD attributes = entry.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a folder goes as an entry; only a real folder is entered.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
        ::RemoveDirectoryW(path.c_str());
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::string WorkFolderParent() { return AnsiPath(TempPathWide()); }

std::string MakePrivateWorkFolder() {
  const std::wstring parent = TempPathWide();
  if (parent.empty()) return {};
  OwnerOnlyDescriptor owner_only;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring folder = parent + L"\\" + WideFromAnsi(kWorkFolderPrefix) + RandomName();
    if (::CreateDirectoryW(folder.c_str(), owner_only.attributes())) {
      const std::string path = AnsiPath(folder);
      if (!path.empty()) return path + "\\";
      ::RemoveDirectoryW(folder.c_str());
      return {};
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool RemoveFolderTree(const std::string& folder) {
  std::wstring path = WideFromAnsi(folder);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    ::RemoveDirectoryW(path.c_str());
  } else {
    RemoveTree(path);
  }
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace vorn
