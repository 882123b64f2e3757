// File helpers of the whole program: the line append, the whole-file write and read with their
// 0x1A end byte, and the result files that belong to one run.
#ifndef VORN_PLATFORM_FILES_H_
#define VORN_PLATFORM_FILES_H_

#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace vorn {

// Appends line + CR LF in one write, creating the file anew when missing; a link at file is
// never written through. False when the line could not be added whole (nothing of it is left
// then); callers for whom a lost line is no failure of the run ignore the result.
bool AppendLine(const std::string& file, std::string_view line, unsigned mode);

// Replaces file with content + one byte 0x1A, the end of a text file in the old DOS manner that
// the program's callers expect, created anew with mode (see ReplaceFile): a failed write leaves
// file as it was. False also while another process holds file for exclusive use.
bool WriteFileWithEndByte(const std::string& file, std::string_view content, unsigned mode);

// The file's bytes less one final 0x1A; empty when missing, unreadable or not a regular file.
std::string ReadFileWithEndByte(const std::string& file);

// The file's bytes, all of them; empty when missing, unreadable or not a regular file.
std::string ReadFileBytes(const std::string& file);

// Removes file if present (a link itself); true when it is gone. No report.
bool RemoveFile(const std::string& file);

// Replaces file with a new one holding bytes exactly (see ReplaceFile): whatever had that name (a
// file, a link) is replaced, never written through, and the new file has mode, not the
// permissions of an older file. False when it cannot be made or written whole.
bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode);

// A file of one run's results: the records, the taxes, the error lines. The run cleared its
// name when it began, yet while it waited for AFIP another local user may have put a file there
// (world-writable, a hard link to one of ours, a link) with lines of their own. So the first line
// creates the file anew in place of whatever stands at the name then (CreateFileInPlace), and
// every later line goes to that same file through the handle held since. Reopening the name for
// each line, even with a check that it is still ours, would leave a moment between the check and
// the write for someone to put another file there; an open file cannot be swapped. Unlinking the
// name and creating it with O_EXCL would leave the name empty for a moment, and a file slipped in
// then would make the creation fail, while the rename over the name leaves no such moment.
class RunFile {
 public:
  explicit RunFile(std::string path, unsigned mode = 0644) : path_(std::move(path)), mode_(mode) {}

  const std::string& path() const { return path_; }
  // Whether this run has made the file (and holds it).
  bool made() const { return file_.is_open(); }

  // Appends line + CR LF in one write, the first line creating the file. False when the line
  // could not be added whole: nothing of it is left, nor a file that it was to be the first of.
  bool AppendLine(std::string_view line);

  // The same for bytes that carry their own line ends (none is added).
  bool Append(std::string_view bytes);

  // Flushes the file to the disk, closes it and gives it the name final_path, in place of
  // whatever had it. False when that cannot be done; the file is closed all the same, and
  // final_path keeps what it had. REQUIRES: made().
  bool MoveTo(const std::string& final_path);

  // Closes the file and removes path, so that nothing of it is left.
  void Discard();

 private:
  std::string path_;
  unsigned mode_;
  HeldFile file_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_FILES_H_
