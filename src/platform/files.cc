#include "platform/files.h"

#include <string>

namespace vorn {

bool AppendLine(const std::string& file, std::string_view line, unsigned mode) {
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");
  return AppendToFile(file, record, mode);
}

bool WriteFileWithEndByte(const std::string& file, std::string_view content, unsigned mode) {
  std::string bytes;
  bytes.reserve(content.size() + 1);
  bytes.append(content).push_back('\x1A');
  return ReplaceFile(file, bytes, mode, /*exclusive=*/true) == ReplaceResult::kDone;
}

std::string ReadFileBytes(const std::string& file) { return ReadRegularFile(file).value_or(std::string()); }

std::string ReadFileWithEndByte(const std::string& file) {
  std::string text = ReadFileBytes(file);
  if (!text.empty() && text.back() == '\x1A') text.pop_back();
  return text;
}

bool RemoveFile(const std::string& file) { return RemovePath(file) == 0; }

bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode) {
  return ReplaceFile(file, bytes, mode) == ReplaceResult::kDone;
}

bool RunFile::AppendLine(std::string_view line) {
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");
  return Append(record);
}

bool RunFile::Append(std::string_view record) {
  const bool first = !file_.is_open();
  if (first) file_ = CreateFileInPlace(path_, mode_);
  if (file_.Append(record)) return true;
  // A file made for this line alone would stand empty, as if the run had nothing to say.
  if (first && file_.is_open() && file_.IsEmpty()) {
    if (file_.IsAt(path_)) RemovePath(path_);
    file_.Close();
  }
  return false;
}

bool RunFile::MoveTo(const std::string& final_path) {
  // Flushed first: a crash of the machine must not leave the final name on a file that the disk
  // has not received yet. The name must still be that of the file written (in a folder where
  // others may write, someone could have put another there); closed before the rename, since
  // Windows renames an open file only where its every holder allows it.
  bool ok = file_.Flush() && file_.IsAt(path_);
  ok = file_.Close() && ok;
  return ok && RenamePath(path_, final_path);
}

void RunFile::Discard() {
  file_.Close();
  RemovePath(path_);
}

}  // namespace vorn
