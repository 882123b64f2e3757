#include "padron/list_answer_dumps.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"

namespace vorn {

bool IsListAnswerName(std::string_view name) {
  constexpr std::string_view kPrefix = "respuestaa5_lista_";
  constexpr std::string_view kSuffix = ".xml";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view number = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (number.empty() || number.front() == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveOlderListAnswers(const std::string& input_folder) {
  const std::optional<std::vector<std::string>> names = FolderEntries(input_folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!IsListAnswerName(name)) continue;
    const std::string path = input_folder + name;
    if (IsRegularFile(path) || !FileExists(path)) RemoveFile(path);
  }
}

}  // namespace vorn
