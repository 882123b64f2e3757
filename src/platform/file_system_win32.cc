// The Win32 file API has no text mode, so every read and write here is binary by construction.
// Handles are created without security attributes, hence never inherited by openssl. Permission
// modes have no equivalent: files take the permissions their folder passes on.
#include <windows.h>

#include <bcrypt.h>
// windows.h names its own ReplaceFile function by a macro (ReplaceFileW); this file defines ours.
#undef ReplaceFile

#include <ctime>
#include <string>

#include "platform/file_system.h"
#include "platform/text_win32.h"

namespace vorn {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Closes now; false when the close reports an error.
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Writes all of bytes; *written counts what reached the file, also after a failure.
bool WriteAll(HANDLE handle, std::string_view bytes, size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const size_t left = bytes.size() - *written;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::WriteFile(handle, bytes.data() + *written, chunk, &n, nullptr) || n == 0) return false;
    *written += n;
  }
  return true;
}

// A regular file on a disk, not the link itself: a pipe, a device or a console is refused.
bool IsRegular(HANDLE handle, LARGE_INTEGER* size) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         ::GetFileSizeEx(handle, size);
}

// What a name stands for once a link there is followed; INVALID_FILE_ATTRIBUTES when nothing.
DWORD FollowedAttributes(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  // No access asked: only the name is resolved, whoever holds the target.
  Handle target(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!target.valid() || !::GetFileInformationByHandle(target.get(), &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

// Six characters that nobody can guess: the new file's name must not be one that someone else
// could have taken beforehand (CREATE_NEW refuses it anyway; this keeps the retries few).
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    static unsigned counter = 0;
    const unsigned long mix = static_cast<unsigned long>(::GetCurrentProcessId()) * 2654435761u ^
                              static_cast<unsigned long>(std::time(nullptr)) ^ ++counter * 40503u;
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  std::string suffix;
  for (unsigned char r : random) suffix += kChars[r % (sizeof kChars - 1)];
  return suffix;
}

// A new file at an unguessable name beside path, opened with access and share; its name in
// *temporary. INVALID_HANDLE_VALUE when none can be made.
HANDLE CreateBeside(const std::string& path, DWORD access, DWORD share, std::wstring* temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = WideFromAnsi(path + "." + RandomSuffix());
    const HANDLE handle = ::CreateFileW(temporary->c_str(), access, share, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a link is followed.
HANDLE OpenForReading(const std::string& path) {
  return ::CreateFileW(WideFromAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads handle to its end into take, a buffer at a time. False on a read error.
bool ReadPieces(HANDLE handle, const std::function<bool(std::string_view)>& take) {
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0 || !take(std::string_view(buffer, n))) return true;
  }
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path) {
  Handle file(OpenForReading(path));
  LARGE_INTEGER size{};
  if (!file.valid() || !IsRegular(file.get(), &size)) return std::nullopt;
  std::string text;
  if (size.QuadPart > 0) text.reserve(static_cast<size_t>(size.QuadPart));
  const bool read = ReadPieces(file.get(), [&text](std::string_view piece) {
    text.append(piece);
    return true;
  });
  if (!read) return std::nullopt;
  return text;
}

bool ReadRegularFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& take) {
  Handle file(OpenForReading(path));
  LARGE_INTEGER size{};
  return file.valid() && IsRegular(file.get(), &size) && ReadPieces(file.get(), take);
}

bool IsRegularFile(const std::string& path) {
  // No access asked: whoever holds the file, only its kind is read. A device name (NUL, CON)
  // carries file attributes too; only its type tells it apart.
  Handle file(::CreateFileW(WideFromAnsi(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return file.valid() && ::GetFileType(file.get()) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExists(const std::string& path) {
  const std::wstring name = WideFromAnsi(path);
  if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // A file whose removal is pending while another process still holds it open is there.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  return FollowedAttributes(name) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = FollowedAttributes(WideFromAnsi(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<std::string>> FolderEntries(const std::string& folder) {
  std::wstring pattern = WideFromAnsi(folder.empty() ? "." : folder);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(AnsiFromWide(name));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

bool PathPresent(const std::string& path) {
  // GetFileAttributesW describes a link itself.
  if (::GetFileAttributesW(WideFromAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Anything but "not there" may hide a file: let the removal say what it is.
  const DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

long RemovePath(const std::string& path) {
  const std::wstring name = WideFromAnsi(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  // A link to a folder is removed as a folder entry; the folder it names is left alone.
  const bool folder_link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (folder_link ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str())) return 0;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  // What the error table has no text for but means "not allowed".
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_PRIVILEGE_NOT_HELD) return ERROR_ACCESS_DENIED;
  return static_cast<long>(error);
}

bool AppendToFile(const std::string& path, std::string_view bytes, unsigned /*mode*/) {
  const std::wstring name = WideFromAnsi(path);
  // FILE_APPEND_DATA alone is the system's append mode: each write lands at the end the file
  // has at that moment, so appenders interleave whole records. A link at the name is opened as
  // itself (FILE_FLAG_OPEN_REPARSE_POINT) and then refused, never written through.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  bool created = true;
  Handle file(
      ::CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShare, nullptr, CREATE_NEW, kFlags, nullptr));
  if (!file.valid() && (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    created = false;
    file.Reset(
        ::CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr));
  }
  LARGE_INTEGER before{};
  if (!file.valid() || !IsRegular(file.get(), &before)) return false;

  size_t written = 0;
  if (WriteAll(file.get(), bytes, &written)) return file.Close();
  // Take back a cut record, unless another process has appended meanwhile (its lines stay).
  // Cutting needs write access, which an append-only handle lacks.
  LARGE_INTEGER after{};
  if (written > 0 && ::GetFileSizeEx(file.get(), &after) &&
      after.QuadPart == before.QuadPart + static_cast<LONGLONG>(written)) {
    Handle cutter(::ReOpenFile(file.get(), GENERIC_WRITE, kShare, 0));
    if (cutter.valid() && ::SetFilePointerEx(cutter.get(), before, nullptr, FILE_BEGIN)) ::SetEndOfFile(cutter.get());
  }
  const bool empty = ::GetFileSizeEx(file.get(), &after) && after.QuadPart == 0;
  file.Close();
  if (created && empty) ::DeleteFileW(name.c_str());
  return false;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, unsigned /*mode*/, bool exclusive) {
  const std::wstring name = WideFromAnsi(path);
  if (exclusive) {
    // Exclusive use on Windows is an open that shares no reading: it makes this one fail. The
    // handle cannot be kept until the new file is in place, since a replacing rename fails on a
    // file that is open.
    Handle old(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!old.valid() && (::GetLastError() == ERROR_SHARING_VIOLATION || ::GetLastError() == ERROR_LOCK_VIOLATION))
      return ReplaceResult::kInUse;
  }

  std::wstring temporary;
  Handle file(CreateBeside(path, GENERIC_WRITE, 0, &temporary));
  if (!file.valid()) return ReplaceResult::kNotCreated;

  size_t written = 0;
  bool ok = WriteAll(file.get(), bytes, &written) && ::FlushFileBuffers(file.get());
  ok = file.Close() && ok;
  // The replacing rename puts a link's place to the new file rather than following it.
  if (ok) ok = ::MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    ::DeleteFileW(temporary.c_str());
    return ReplaceResult::kNotWritten;
  }
  return ReplaceResult::kDone;
}

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The volume and index that tell one file from every other.
bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(handle, info) != 0;
}

}  // namespace

bool HeldFile::is_open() const { return AsHandle(handle_) != INVALID_HANDLE_VALUE; }

bool HeldFile::Append(std::string_view bytes) {
  const HANDLE handle = AsHandle(handle_);
  LARGE_INTEGER before{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle, &before)) return false;
  size_t written = 0;
  if (WriteAll(handle, bytes, &written)) return true;
  // The file is this process's alone: what the failed call wrote is a cut record and goes.
  // Cutting needs write access, which an append-only handle lacks.
  if (written > 0) {
    Handle cutter(::ReOpenFile(handle, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
    if (cutter.valid() && ::SetFilePointerEx(cutter.get(), before, nullptr, FILE_BEGIN)) ::SetEndOfFile(cutter.get());
  }
  return false;
}

bool HeldFile::IsEmpty() const {
  LARGE_INTEGER size{};
  return is_open() && ::GetFileSizeEx(AsHandle(handle_), &size) && size.QuadPart == 0;
}

bool HeldFile::IsAt(const std::string& path) const {
  // No access asked: only the name is resolved, and a link there is looked at as itself.
  Handle named(::CreateFileW(WideFromAnsi(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
  BY_HANDLE_FILE_INFORMATION held{}, at_name{};
  if (!is_open() || !named.valid() || !FileIdentity(AsHandle(handle_), &held) || !FileIdentity(named.get(), &at_name))
    return false;
  // wine reports no volume (0) for a handle whose file was renamed while open; the name is in
  // the folder where the file was made, so the index alone then tells them apart.
  const bool volume_known = held.dwVolumeSerialNumber != 0 && at_name.dwVolumeSerialNumber != 0;
  return (!volume_known || held.dwVolumeSerialNumber == at_name.dwVolumeSerialNumber) &&
         held.nFileIndexHigh == at_name.nFileIndexHigh && held.nFileIndexLow == at_name.nFileIndexLow;
}

bool HeldFile::Flush() { return is_open() && ::FlushFileBuffers(AsHandle(handle_)) != 0; }

bool HeldFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
}

HeldFile CreateFileInPlace(const std::string& path, unsigned /*mode*/) {
  // Append mode (FILE_APPEND_DATA alone) as for every line file. Shared for deleting, since the
  // rename below, and a later one to the final name, move the file while it is open.
  std::wstring temporary;
  const HANDLE handle = CreateBeside(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &temporary);
  if (handle == INVALID_HANDLE_VALUE) return {};
  HeldFile file(reinterpret_cast<std::intptr_t>(handle));
  // The replacing rename takes the name from whatever had it, a link included, without opening it.
  if (!::MoveFileExW(temporary.c_str(), WideFromAnsi(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    file.Close();
    ::DeleteFileW(temporary.c_str());
    return {};
  }
  return file;
}

bool RenamePath(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WideFromAnsi(from).c_str(), WideFromAnsi(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

PublishResult PublishNewFile(const std::string& path, std::string_view bytes, unsigned /*mode*/) {
  const std::wstring name = WideFromAnsi(path);
  std::wstring temporary;
  Handle file(CreateBeside(path, GENERIC_WRITE, 0, &temporary));
  if (!file.valid()) return PublishResult::kNotWritten;
  size_t written = 0;
  bool ok = WriteAll(file.get(), bytes, &written) && ::FlushFileBuffers(file.get());
  ok = file.Close() && ok;
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
  if (ok && ::MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) return PublishResult::kDone;
  const DWORD error = ::GetLastError();
  ::DeleteFileW(temporary.c_str());
  if (ok && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED) &&
      ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
    return PublishResult::kExists;
  return PublishResult::kNotWritten;
}

}  // namespace vorn
