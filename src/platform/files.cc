#include "platform/files.h"

#include <string>

namespace vorn {

bool AppendLine(const std::string& file, std::string_view line, unsigned mode) {
  std::string record;
  record.reserve(line.size() + 2);
  record.append(line).append("\r\n");
  return AppendToFile(file, record, mode);
}

bool WriteWholeFile(const std::string& file, std::string_view content, unsigned mode) {
  std::string bytes;
  bytes.reserve(content.size() + 1);
  bytes.append(content).push_back('\x1A');
  return ReplaceFile(file, bytes, mode, /*exclusive=*/true) == ReplaceResult::kDone;
}

bool WriteWholeFileDurably(const std::string& file, std::string_view content) {
  std::string bytes;
  bytes.reserve(content.size() + 1);
  bytes.append(content).push_back('\x1A');
  return ReplaceFile(file, bytes, 0600) == ReplaceResult::kDone;
}

std::string ReadFileBytes(const std::string& file) { return ReadRegularFile(file).value_or(std::string()); }

std::string ReadWholeFile(const std::string& file) {
  std::string text = ReadFileBytes(file);
  if (!text.empty() && text.back() == '\x1A') text.pop_back();
  return text;
}

bool RemoveFile(const std::string& file) { return RemovePath(file) == 0; }

bool WriteFreshFile(const std::string& file, std::string_view bytes, unsigned mode) {
  return ReplaceFile(file, bytes, mode) == ReplaceResult::kDone;
}

}  // namespace vorn
