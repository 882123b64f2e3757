// Files as the program reads and writes them. The rules that the contracts below share:
// - Reading follows a symbolic link (a certificate kept elsewhere and linked in is fine), but
//   only a regular file is read: a FIFO, a device or a folder is refused without waiting for a
//   writer at its other end.
// - Writing never goes through a link at the last component of the path: a file is either
//   created anew or, when it already is a regular file, appended to. A link (dangling or not)
//   in the input, output or current folder cannot make the program write somewhere else.
// - A write either completes or leaves no trace of itself (as far as the platform can tell), so
//   a full disk never leaves a cut file behind that a caller could take for a complete one.
#ifndef VORN_PLATFORM_FILE_SYSTEM_H_
#define VORN_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The whole content of the regular file at path (a link to one counts). nullopt when it is
// missing, cannot be opened or read, or is anything but a regular file.
std::optional<std::string> ReadRegularFile(const std::string& path);

// The content of the regular file at path (a link to one counts) handed to take a piece at a
// time, in order, so that a reader of a large file holds no more than a piece of it; take returns
// false when it wants no more. False when the file is missing, cannot be opened or read, or is
// anything but a regular file; take may have had some pieces by then.
bool ReadRegularFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& take);

// Whether anything is at path once a link there is followed (a dangling link is nothing).
bool FileExists(const std::string& path);

// Whether path names a regular file (a link to one counts).
bool IsRegularFile(const std::string& path);

// Whether path names a folder (a link to one counts).
bool IsFolder(const std::string& path);

// The names in folder (the current one when empty), "." and ".." left out, in no given order.
// nullopt when folder cannot be listed.
std::optional<std::vector<std::string>> FolderEntries(const std::string& folder);

// Whether anything is at path: a link counts, dangling or not, and is not followed.
bool PathPresent(const std::string& path);

// Removes the name path: a link itself, never what it points to. 0 when path is gone (or was
// never there), else the Windows system error code of the failure.
long RemovePath(const std::string& path);

// Appends bytes to the regular file at path, handing them to the system in one call so that
// processes appending to one file interleave whole records. When path is absent the file is
// created anew with mode (less the process's umask); a link or anything but a regular file at
// path is refused. False when the bytes could not all be written; what this call had written is
// then taken back (a file it created is removed, else the file is cut back to its former size).
bool AppendToFile(const std::string& path, std::string_view bytes, unsigned mode);

enum class ReplaceResult {
  kDone,
  kInUse,       // exclusive was asked and another process holds the file for exclusive use
  kNotCreated,  // no new file could be made beside path (folder missing, not writable)
  kNotWritten,  // the new file could not be filled, flushed or put in place (a full disk)
};

// Replaces path with a new regular file holding exactly bytes, created with mode (less the
// process's umask). The bytes go to a new file beside path, are flushed to the disk and renamed
// over path: a reader sees the old content or the new one, never a part, and a link at path is
// replaced rather than followed. On any failure path is left as it was and nothing else remains.
// exclusive: refuse (kInUse) while another process holds the existing file locked for exclusive
// use.
ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool exclusive = false);

// A regular file that this process made (see CreateFileInPlace) and holds open for appending
// until it is closed. What is appended goes to that file, wherever its name has gone meanwhile:
// a name can be taken over by someone else, an open file cannot.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Close(); }
  HeldFile(HeldFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  HeldFile& operator=(HeldFile&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = -1;
    }
    return *this;
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool is_open() const;
  // Appends bytes, handed to the system in one call. False when they could not all be written;
  // what this call had written is then taken back.
  bool Append(std::string_view bytes);
  // Whether the file holds nothing.
  bool IsEmpty() const;
  // Whether path names this very file: not a link to it, nor another file put in its place.
  bool IsAt(const std::string& path) const;
  // Flushes what was written to the disk.
  bool Flush();
  // Closes now; false when the close reports an error (a delayed write failure).
  bool Close();

 private:
  friend HeldFile CreateFileInPlace(const std::string& path, unsigned mode);
  explicit HeldFile(std::intptr_t handle) : handle_(handle) {}

  // The descriptor or handle; -1 (INVALID_HANDLE_VALUE) when closed.
  std::intptr_t handle_ = -1;
};

// A new, empty regular file with mode (less the process's umask), put at path in place of
// whatever had that name: a file, a hard link or a link there loses the name without being
// opened, so nothing is written through it and the new file has mode whatever the old one had.
// The file is made at an unguessable name beside path and renamed over it, so the name never
// stands empty for someone else to take meanwhile. Not open when it cannot be done (folder
// missing or not writable, a folder at path, a file there that this user may not replace).
HeldFile CreateFileInPlace(const std::string& path, unsigned mode);

// Gives the name to to what from names, replacing whatever had that name (a link there is
// replaced, never followed). False when it cannot; nothing has changed then.
bool RenamePath(const std::string& from, const std::string& to);

enum class PublishResult {
  kDone,
  kExists,      // path names something already; it is left as it was
  kNotWritten,  // no new file could be made, filled or given the name (folder missing, full disk)
};

// Makes path a new regular file holding exactly bytes, created with mode (less the process's
// umask), but never in place of anything: a file, a link or a folder at path stays as it was.
// The bytes go to a new file beside path and are flushed to the disk before it takes the name,
// so a reader never sees part of them and a failure leaves nothing behind.
PublishResult PublishNewFile(const std::string& path, std::string_view bytes, unsigned mode);

}  // namespace vorn

#endif  // VORN_PLATFORM_FILE_SYSTEM_H_
