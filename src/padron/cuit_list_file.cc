#include "padron/cuit_list_file.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "platform/file_system.h"

namespace vorn {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kCuitLength = 11;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "20-11111111-2", "20.111.111.112" and "20 11111111 2" are one CUIT.
bool IsSeparator(char c) { return c == '-' || c == '.' || IsBlankChar(c); }

}  // namespace

bool CuitListReader::Take(std::string_view piece) {
  if (list_.too_many) return false;
  while (!past_start_ && !piece.empty()) {
    if (piece.front() == kByteOrderMark[bom_matched_]) {
      piece.remove_prefix(1);
      past_start_ = ++bom_matched_ == kByteOrderMark.size();
      continue;
    }
    past_start_ = true;
    // Not a mark after all: its first bytes belong to the line.
    if (!TakeBytes(kByteOrderMark.substr(0, bom_matched_))) return false;
  }
  return TakeBytes(piece);
}

CuitList CuitListReader::Finish() {
  if (!past_start_) {
    past_start_ = true;
    TakeBytes(kByteOrderMark.substr(0, bom_matched_));
  }
  if (!list_.too_many) EndLine();
  seen_.clear();
  return std::move(list_);
}

bool CuitListReader::TakeBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      if (!EndLine()) return false;
      continue;
    }
    if (!IsSeparator(c) && compact_.size() <= kCuitLength) compact_.push_back(c);
    if (shown_.empty() && IsBlankChar(c)) continue;
    if (shown_.size() < kMaxShownLine) {
      shown_.push_back(c);
    } else if (!IsBlankChar(c)) {
      cut_ = true;
    }
  }
  return true;
}

bool CuitListReader::EndLine() {
  bool taken = true;
  if (!compact_.empty() && compact_.front() != '#') {
    if (compact_.size() == kCuitLength && std::all_of(compact_.begin(), compact_.end(), IsDigit)) {
      if (!seen_.contains(compact_)) {
        taken = AddEntry();
        if (taken) {
          seen_.insert(compact_);
          list_.cuits.push_back(compact_);
        }
      }
    } else {
      taken = AddEntry();
      if (taken) {
        while (!shown_.empty() && IsBlankChar(shown_.back())) shown_.pop_back();
        list_.invalid_lines.push_back(cut_ ? shown_ + "..." : shown_);
      }
    }
  }
  compact_.clear();
  shown_.clear();
  cut_ = false;
  return taken;
}

bool CuitListReader::AddEntry() {
  if (list_.cuits.size() + list_.invalid_lines.size() < kMaxListEntries) return true;
  list_.too_many = true;
  return false;
}

CuitList ParseCuitList(std::string_view text) {
  CuitListReader reader;
  reader.Take(text);
  return reader.Finish();
}

std::optional<CuitList> ReadCuitListFile(const std::string& path) {
  CuitListReader reader;
  if (!ReadRegularFileInPieces(path, [&reader](std::string_view piece) { return reader.Take(piece); }))
    return std::nullopt;
  return reader.Finish();
}

bool IsCuitListArgument(std::string_view position7) { return position7.starts_with('@'); }

std::string CuitListPath(const std::string& input_folder, const std::string& name) {
  if (name.empty()) return input_folder.empty() ? "." : input_folder;
  // "/x", "\x" and "C:..." are absolute on one platform or the other; none is a CUIT list's
  // name relative to a folder.
  const bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
  return absolute ? name : input_folder + name;
}

}  // namespace vorn
