#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/fault.h"
#include "platform/process.h"
#include "platform/text_win32.h"
#include "platform/windows_command_line.h"

namespace vorn {
namespace {

[[noreturn]] void RaiseProcessFault(const char* operation, DWORD error, const std::string& program) {
  RaiseFault(
      Fault{"PROCESS", static_cast<long>(error), Win32ErrorMessage(error), std::string(operation) + " " + program});
}

class Handle {
 public:
  Handle() = default;
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

struct Pipe {
  Handle read_end;
  Handle write_end;  // the child's end
};

void OpenPipe(Pipe& p, const std::string& program) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &sa, 0)) RaiseProcessFault("CreatePipe", ::GetLastError(), program);
  p.read_end.Reset(read_end);
  p.write_end.Reset(write_end);
  // Were our end inherited too, the pipe would never report its end while the child lived on.
  if (!::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0))
    RaiseProcessFault("SetHandleInformation", ::GetLastError(), program);
}

// The child's standard input: the null device, which answers every read with end of file.
void OpenNul(Handle& nul, const std::string& program) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  HANDLE h = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) RaiseProcessFault("CreateFile NUL", ::GetLastError(), program);
  nul.Reset(h);
}

// The name of an environment entry; entries such as "=C:=C:\x" begin with their "=".
std::wstring_view EntryName(std::wstring_view entry) {
  size_t equals = entry.find(L'=', 1);
  return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

int CompareNames(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

// The parent's environment with the additions in place of any variable of the same name (names
// are case-insensitive on Windows), sorted by name as the system keeps its own blocks.
std::wstring ChildEnvironment(const EnvironmentAdditions& extra_env) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) entries.emplace_back(e);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : extra_env) {
    std::wstring wide_name = WideFromAnsi(name);
    std::erase_if(entries, [&](const std::wstring& e) { return CompareNames(EntryName(e), wide_name) == CSTR_EQUAL; });
    entries.push_back(wide_name + L"=" + WideFromAnsi(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareNames(EntryName(a), EntryName(b)) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';  // an empty environment still needs its two closing zeros
  return block;
}

// Limits inheritance to the three standard handles of the child: any other inheritable handle
// that the program or a library opened stays out of the tool.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE in, HANDLE out, HANDLE err, const std::string& program) : handles_{in, out, err} {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size))
      RaiseProcessFault("InitializeProcThreadAttributeList", ::GetLastError(), program);
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_, nullptr,
                                     nullptr)) {
      DWORD error = ::GetLastError();
      ::DeleteProcThreadAttributeList(list_);
      RaiseProcessFault("UpdateProcThreadAttribute", error, program);
    }
  }
  ~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handles_[3];
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

bool IsProgramFile(const std::wstring& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FolderOf(std::wstring file) {
  const size_t slash = file.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

// The running program's folder, without a trailing separator; empty when unknown. Up to the
// longest path the system handles: the program may lie deeper than 260 characters.
std::wstring OwnFolder() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return n > 0 && n < buffer.size() ? FolderOf(buffer.substr(0, n)) : std::wstring();
}

// CreateProcessW's own search, in its order, for a command line's first word without a folder:
// the program's folder, the current folder, the system folders, then PATH.
std::wstring ProgramSearchPath() {
  std::wstring folders;
  auto add = [&folders](const std::wstring& folder) {
    if (folder.empty()) return;
    if (!folders.empty()) folders += L';';
    folders += folder;
  };
  std::wstring buffer(32768, L'\0');
  add(OwnFolder());
  add(L".");
  DWORD n = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n > 0 && n < buffer.size()) add(buffer.substr(0, n));
  n = ::GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n > 0 && n < buffer.size()) {
    add(buffer.substr(0, n) + L"\\System");
    add(buffer.substr(0, n));
  }
  n = ::GetEnvironmentVariableW(L"PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n > 0 && n < buffer.size()) add(buffer.substr(0, n));
  return folders;
}

// The file program names, found as CreateProcessW would find it; empty when there is none. The
// search is ours, not CreateProcessW's: the system's own fails for a program folder deeper than
// 260 characters, and a tool that is missing must be told from one that does not start.
std::wstring FindProgramFile(const std::wstring& name) {
  // As CreateProcessW does, ".exe" is implied when the last component has no extension.
  const size_t last = name.find_last_of(L"\\/:");
  const bool has_extension = name.find(L'.', last == std::wstring::npos ? 0 : last + 1) != std::wstring::npos;
  if (last != std::wstring::npos) {
    if (IsProgramFile(name)) return name;
    if (!has_extension && IsProgramFile(name + L".exe")) return name + L".exe";
    return {};
  }
  const std::wstring folders = ProgramSearchPath();
  std::wstring found(32768, L'\0');
  const DWORD n = ::SearchPathW(folders.c_str(), name.c_str(), has_extension ? nullptr : L".exe",
                                static_cast<DWORD>(found.size()), found.data(), nullptr);
  if (n == 0 || n >= found.size()) return {};
  found.resize(n);
  return IsProgramFile(found) ? found : std::wstring();
}

// Where a missing program was looked for first: beside the running one.
std::wstring FirstPlaceLooked(const std::wstring& name) {
  const size_t last = name.find_last_of(L"\\/:");
  if (last != std::wstring::npos) return name;
  const bool has_extension = name.find(L'.') != std::wstring::npos;
  const std::wstring folder = OwnFolder();
  return (folder.empty() ? std::wstring() : folder + L"\\") + name + (has_extension ? L"" : L".exe");
}

// Starts file with command_line. A file deeper than 260 characters is started by its short
// (8.3) name when the system refuses the long one, as systems without long-path support do.
bool StartProcess(const std::wstring& file, std::wstring& command_line, DWORD flags, std::wstring& environment,
                  STARTUPINFOEXW& startup, PROCESS_INFORMATION& info) {
  auto start = [&](const std::wstring& name) {
    return ::CreateProcessW(name.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                            nullptr, &startup.StartupInfo, &info) != 0;
  };
  if (start(file)) return true;
  if (file.size() < MAX_PATH) return false;
  const DWORD error = ::GetLastError();
  std::wstring short_name(32768, L'\0');
  const DWORD n = ::GetShortPathNameW(file.c_str(), short_name.data(), static_cast<DWORD>(short_name.size()));
  if (n > 0 && n < MAX_PATH && start(short_name.substr(0, n))) return true;
  ::SetLastError(error);
  return false;
}

// Reads to the end whatever happens, so that the child never blocks on a full pipe; false when
// the output did not fit in memory (the rest was read and dropped).
bool ReadToEnd(HANDLE pipe, std::string& sink) noexcept {
  char buffer[65536];
  DWORD n = 0;
  bool kept = true;
  // Fails with ERROR_BROKEN_PIPE once the child and every copy of the write end are gone.
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    if (!kept) continue;
    try {
      sink.append(buffer, n);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
  }
  return kept;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentAdditions& extra_env) {
  ProcessResult result;
  if (argv.empty()) return result;
  const std::string& program = argv.front();

  Pipe out, err;
  OpenPipe(out, program);
  OpenPipe(err, program);
  Handle nul;
  OpenNul(nul, program);
  InheritedHandles inherited(nul.get(), out.write_end.get(), err.write_end.get(), program);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = out.write_end.get();
  startup.StartupInfo.hStdError = err.write_end.get();
  startup.lpAttributeList = inherited.get();

  // The tool's file is named to the system: the program's folder first, then the current folder,
  // the system folders and PATH, as the system's own search would go.
  const std::wstring file = FindProgramFile(WideFromAnsi(program));
  std::wstring command_line = WideFromAnsi(ComposeWindowsCommandLine(argv));
  std::wstring environment = ChildEnvironment(extra_env);
  // Detached rather than given a hidden console: openssl asks for a pass phrase on the console
  // ("conin$") when its standard input is not one, and no one could ever answer a hidden one.
  // Without any console it falls back to standard input, the null device, and fails at once.
  const DWORD flags = DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION info{};
  const bool started = !file.empty() && StartProcess(file, command_line, flags, environment, startup, info);
  out.write_end.Close();
  err.write_end.Close();
  nul.Close();
  if (!started) {
    result.program_found = !file.empty();
    result.program_file = AnsiFromWide(file.empty() ? FirstPlaceLooked(WideFromAnsi(program)) : file);
    return result;
  }
  Handle process, thread;
  process.Reset(info.hProcess);
  thread.Reset(info.hThread);

  // Both pipes are read at once, so a child that fills one of them while we wait on the other
  // never blocks.
  bool err_kept = true;
  std::thread err_reader([&] { err_kept = ReadToEnd(err.read_end.get(), result.std_err); });
  bool out_kept = ReadToEnd(out.read_end.get(), result.std_out);
  err_reader.join();

  DWORD code = 0;
  result.exit_code =
      ::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.get(), &code)
          ? static_cast<int>(code)
          : -2;
  if (!out_kept || !err_kept) throw std::bad_alloc();
  return result;
}

std::string FindProgram(const std::string& program) {
  return program.empty() ? std::string() : AnsiFromWide(FindProgramFile(WideFromAnsi(program)));
}

}  // namespace vorn
