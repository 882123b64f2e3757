#include "padron/cuit_list_file.h"

#include <algorithm>
#include <unordered_set>

#include "common/text.h"

namespace vorn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line less its separators: "20-11111111-2", "20.111.111.112" and "20 11111111 2" are one CUIT.
std::string Compact(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (c != '-' && c != '.' && !IsBlankChar(c)) out.push_back(c);
  return out;
}

}  // namespace

CuitList ParseCuitList(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  CuitList list;
  std::unordered_set<std::string> seen;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    std::string cuit = Compact(line);
    if (cuit.empty() || cuit.front() == '#') continue;
    if (cuit.size() != 11 || !std::all_of(cuit.begin(), cuit.end(), IsDigit)) {
      std::string_view shown = TrimValue(line);
      while (!shown.empty() && IsBlankChar(shown.back())) shown.remove_suffix(1);
      list.invalid_lines.emplace_back(shown);
      continue;
    }
    if (seen.insert(cuit).second) list.cuits.push_back(std::move(cuit));
  }
  return list;
}

bool IsCuitListArgument(std::string_view position7) { return position7.starts_with('@'); }

std::string CuitListPath(const std::string& input_folder, const std::string& name) {
  // "/x", "\x" and "C:..." are absolute on one platform or the other; none is a CUIT list's
  // name relative to a folder.
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
  return absolute ? name : input_folder + name;
}

}  // namespace vorn
