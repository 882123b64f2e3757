#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/error_codes.h"
#include "platform/file_system.h"

namespace vorn {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; false when the close reports an error (a delayed write failure).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes all of bytes; *written counts what reached the file, also after a failure.
bool WriteAll(int fd, std::string_view bytes, size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + *written, bytes.size() - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *written += static_cast<size_t>(n);
  }
  return true;
}

bool IsRegular(int fd, struct stat* st) { return ::fstat(fd, st) == 0 && S_ISREG(st->st_mode); }

// Six characters that nobody can guess: the new file's name must not be one that another user
// could have put a link under beforehand (O_EXCL refuses it anyway; this keeps the retries few).
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                              static_cast<unsigned long>(std::time(nullptr)) ^ ++counter * 40503u;
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  std::string suffix;
  for (unsigned char r : random) suffix += kChars[r % (sizeof kChars - 1)];
  return suffix;
}

// A new file at an unguessable name beside path, opened for writing with extra_flags; its name
// in *temporary. -1 when none can be made.
int CreateBeside(const std::string& path, unsigned mode, int extra_flags, std::string* temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = path + "." + RandomSuffix();
    const int fd =
        ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | extra_flags,
               static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Reads fd to its end into take, a buffer at a time. False on a read error.
bool ReadPieces(int fd, const std::function<bool(std::string_view)>& take) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return true;
  }
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path) {
  Descriptor fd(OpenForReading(path));
  struct stat st {};
  if (!fd.valid() || !IsRegular(fd.get(), &st)) return std::nullopt;
  std::string text;
  if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  const bool read = ReadPieces(fd.get(), [&text](std::string_view piece) {
    text.append(piece);
    return true;
  });
  if (!read) return std::nullopt;
  return text;
}

bool ReadRegularFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& take) {
  Descriptor fd(OpenForReading(path));
  struct stat st {};
  return fd.valid() && IsRegular(fd.get(), &st) && ReadPieces(fd.get(), take);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<std::string>> FolderEntries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool PathPresent(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  // Anything but "not there" may hide a file: let the removal say what it is.
  return errno != ENOENT && errno != ENOTDIR;
}

long RemovePath(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return WindowsErrorCode(errno);
}

bool AppendToFile(const std::string& path, std::string_view bytes, unsigned mode) {
  // Created anew when absent (O_EXCL: a name taken meanwhile, or a dangling link, is not
  // "absent"); otherwise opened only if the name itself is a file (O_NOFOLLOW).
  bool created = true;
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                       static_cast<mode_t>(mode)));
  if (!fd.valid() && errno == EEXIST) {
    created = false;
    fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  struct stat st {};
  if (!fd.valid() || !IsRegular(fd.get(), &st)) return false;
  const off_t before = st.st_size;

  size_t written = 0;
  if (WriteAll(fd.get(), bytes, &written)) return fd.Close();
  // Take back a cut record, unless another process has appended meanwhile (its lines stay).
  if (written > 0 && ::fstat(fd.get(), &st) == 0 && st.st_size == before + static_cast<off_t>(written))
    ::ftruncate(fd.get(), before);
  if (created && ::fstat(fd.get(), &st) == 0 && st.st_size == 0) ::unlink(path.c_str());
  return false;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool exclusive) {
  // The old file's lock is held until the new one is in place.
  Descriptor old(exclusive ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
  if (old.valid() && ::flock(old.get(), LOCK_EX | LOCK_NB) != 0) return ReplaceResult::kInUse;

  std::string temporary;
  Descriptor fd(CreateBeside(path, mode, 0, &temporary));
  if (!fd.valid()) return ReplaceResult::kNotCreated;

  size_t written = 0;
  bool ok = WriteAll(fd.get(), bytes, &written) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return ReplaceResult::kNotWritten;
  }
  return ReplaceResult::kDone;
}

bool HeldFile::is_open() const { return handle_ >= 0; }

bool HeldFile::Append(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  size_t written = 0;
  if (WriteAll(fd, bytes, &written)) return true;
  // The file is this process's alone: what the failed call wrote is a cut record and goes.
  if (written > 0) ::ftruncate(fd, st.st_size);
  return false;
}

bool HeldFile::IsEmpty() const {
  struct stat st {};
  return handle_ >= 0 && ::fstat(static_cast<int>(handle_), &st) == 0 && st.st_size == 0;
}

bool HeldFile::IsAt(const std::string& path) const {
  struct stat held {
  }, named{};
  return handle_ >= 0 && ::fstat(static_cast<int>(handle_), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool HeldFile::Flush() { return handle_ >= 0 && ::fsync(static_cast<int>(handle_)) == 0; }

bool HeldFile::Close() {
  if (handle_ < 0) return true;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  return ::close(fd) == 0;
}

HeldFile CreateFileInPlace(const std::string& path, unsigned mode) {
  std::string temporary;
  const int fd = CreateBeside(path, mode, O_APPEND, &temporary);
  if (fd < 0) return {};
  HeldFile file(fd);
  // rename() takes the name from whatever had it, a link included, without opening it.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return {};
  }
  return file;
}

bool RenamePath(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

PublishResult PublishNewFile(const std::string& path, std::string_view bytes, unsigned mode) {
  std::string temporary;
  Descriptor fd(CreateBeside(path, mode, 0, &temporary));
  if (!fd.valid()) return PublishResult::kNotWritten;
  size_t written = 0;
  bool ok = WriteAll(fd.get(), bytes, &written) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  // link() gives the name only when nobody has it, where rename() would take it from its owner.
  PublishResult result = PublishResult::kNotWritten;
  if (ok) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      result = PublishResult::kDone;
    } else if (errno == EEXIST) {
      result = PublishResult::kExists;
    }
  }
  ::unlink(temporary.c_str());
  return result;
}

}  // namespace vorn
