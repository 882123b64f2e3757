/*
 * Reads, writes, appends to and deletes files through POSIX calls, and puts errno values into
 * Windows codes and texts. The writers share WriteAll but differ in how they treat an existing
 * file: WRITEFILE appends, MEMOWRIT overwrites it in place under a lock, MemowritAtomic swaps in a
 * finished copy, and WriteFreshFile removes it and creates a new one. MEMOWRIT and MemowritAtomic
 * end the file with a 0x1A byte, which MEMOREAD takes off again. BORRA alone tells the user and
 * the error file when it fails.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/run_context.h"
#include "common/text.h"
#include "platform/dialogs.h"

namespace vorn {
namespace {

struct ErrorText {
  long code;
  const char* text;
};

// Windows system error codes as the error file reports them.
constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files (no handles left)"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {15, "Invalid drive was specified"},
    {16, "Attempt to remove the current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Attempt to write on write-protected media"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Cyclic redundancy check (CRC) -- part of disk is bad"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {35, "FCB unavailable"},
    {36, "Sharing buffer overflow"},
    {38, "Unable to complete the operation"},
    {50, "Network request not supported"},
    {51, "Remote computer not listening"},
    {52, "Duplicate name on network"},
    {53, "Network path not found"},
    {54, "Network busy"},
    {55, "Network device no longer exists"},
    {56, "NETBIOS command limit exceeded"},
    {57, "System error, NETBIOS error"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Incompatible remote adapter"},
    {61, "Print queue full"},
    {62, "Not enough space for print file"},
    {63, "Print file was cancelled"},
    {64, "Network name was denied"},
    {65, "Access denied"},
    {66, "Network device type incorrect"},
    {67, "Network name not found"},
    {68, "Network name limit exceeded"},
    {69, "NETBIOS session limit exceeded"},
    {70, "Sharing temporarily paused"},
    {71, "Network request not accepted"},
    {72, "Print or disk redirection is paused"},
    {80, "File exists"},
    {82, "Cannot make directory entry"},
    {83, "Fail on INT 24"},
    {84, "Too many redirections"},
    {85, "Duplicate redirection"},
    {86, "Invalid password"},
    {87, "Invalid parameter"},
    {88, "Network data fault"},
    {89, "Function not supported by network"},
    {90, "Required system component not installed"},
};

// write may take only part of the bytes or be interrupted by a signal, so the loop goes on with
// the rest. Zero bytes written counts as failure, which keeps it from looping forever; on failure
// a first part may already be in the file.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WRITEFILE(const std::string& file, std::string_view line, unsigned mode) {
  // O_APPEND moves to the current end with each write, so lines of other processes are not
  // overwritten; mode counts only when the file is created here.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
  if (fd < 0) return true;
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");
  WriteAll(fd, record);  // one write for all but huge lines: appenders interleave whole lines
  ::close(fd);
  return true;
}

void LogError(const RunContext& ctx, std::string_view line) { WRITEFILE(ctx.CFILEERROR, line); }

std::string ERRORTXT(long code) {
  for (const ErrorText& entry : kErrorTexts)
    if (entry.code == code) return UpperAscii(entry.text);
  return "ERROR INDETERMINADO";
}

long WindowsErrorCode(int errno_value) {
  switch (errno_value) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    // Several errno values share one code: unlinking a directory fails with EISDIR on Linux and
    // EPERM under POSIX, and both read as access denied.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EIO: return 31;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    default: return errno_value;
  }
}

bool BORRA(const RunContext& ctx, const std::string& file) {
  if (!FileExists(file)) return true;
  long code = ::unlink(file.c_str()) == 0 ? 0 : WindowsErrorCode(errno);
  if (code != 0) {
    std::string head = "ERROR " + RightAligned(code, 4) + " " + ERRORTXT(code);
    ctx.dialogs().MSGEXCLAMATION(head + "\r\nAL BORRAR ARCHIVO " + file, "");
    LogError(ctx, head + " AL BORRAR " + file);
    return false;
  }
  // unlink succeeded, yet the name can be there again if another process has just recreated it;
  // there is no code to report then.
  if (FileExists(file)) {
    ctx.dialogs().MSGEXCLAMATION("ERROR AL BORRAR ARCHIVO\r\n" + file, "");
    LogError(ctx, "ERROR AL BORRAR " + file);
    return false;
  }
  return true;
}

bool MEMOWRIT(const std::string& file, std::string_view content, unsigned mode) {
  // O_TRUNC is left out because open would empty the file before the lock is held; ftruncate does
  // it afterwards.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // Exclusive use: a file that another process holds is left as it is.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  if (!WriteAll(fd, content)) {
    ::close(fd);
    return false;
  }
  // The end mark does not affect the result, since MEMOREAD accepts a file without it.
  WriteAll(fd, "\x1A");
  ::close(fd);
  return true;
}

bool MemowritAtomic(const std::string& file, std::string_view content) {
  // The temporary file lies beside the target because rename works only within one file system.
  std::string temp = file + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  // fsync comes before the rename, so that after a crash the name does not stand for data that
  // never reached the disk.
  bool ok = WriteAll(fd, content) && WriteAll(fd, "\x1A") && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string ReadWholeFile(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A partial text is dropped, so a read error looks to the caller like a missing or empty
      // file.
      text.clear();
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string MEMOREAD(const std::string& file) {
  std::string text = ReadWholeFile(file);
  // Takes off one mark at most, so content that itself ended in 0x1A keeps its own.
  if (!text.empty() && text.back() == '\x1A') text.pop_back();
  return text;
}

bool FileExists(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& file) { return ::unlink(file.c_str()) == 0 || errno == ENOENT; }

bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode) {
  // The result can be ignored: O_EXCL makes open fail if the name is still there.
  RemoveFile(file);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(file.c_str());
  return ok;
}

}  // namespace vorn
