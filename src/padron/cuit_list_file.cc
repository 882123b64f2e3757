#include "padron/cuit_list_file.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "common/unicode_text.h"
#include "platform/file_system.h"

namespace vorn {
namespace {

constexpr std::size_t kCuitLength = 11;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "20-11111111-2", "20.111.111.112" and "20 11111111 2" are one CUIT.
bool IsSeparator(char c) { return c == '-' || c == '.' || IsBlankChar(c); }

}  // namespace

bool CuitListReader::Take(std::string_view piece) {
  if (list_.too_many) return false;
  if (encoding_ == Encoding::kUnknown) {
    // The first bytes decide once they are a mark or can no longer become one.
    while (!piece.empty() && encoding_ == Encoding::kUnknown) {
      start_.push_back(piece.front());
      piece.remove_prefix(1);
      switch (TextMarkOf(start_)) {
        case TextMark::kUtf8: encoding_ = Encoding::kBytes; break;
        case TextMark::kUtf16LittleEndian: encoding_ = Encoding::kUtf16LittleEndian; break;
        case TextMark::kUtf16BigEndian: encoding_ = Encoding::kUtf16BigEndian; break;
        case TextMark::kNone:
          // No mark: its first bytes belong to the line.
          if (!MayBeginTextMark(start_)) encoding_ = Encoding::kBytes;
          continue;
      }
      start_.clear();
    }
    if (encoding_ == Encoding::kUnknown) return true;
    const std::string first = std::exchange(start_, std::string());
    if (!TakeBytes(first)) return false;
  }
  return encoding_ == Encoding::kBytes ? TakeBytes(piece) : TakeUtf16(piece);
}

CuitList CuitListReader::Finish() {
  if (encoding_ == Encoding::kUnknown) {
    encoding_ = Encoding::kBytes;
    TakeBytes(std::exchange(start_, std::string()));
  }
  // The "?" makes the unfinished character count: eleven digits followed by half a character
  // become an invalid line, not a CUIT.
  if (!list_.too_many && odd_byte_) TakeBytes("?");  // a character cut short
  if (!list_.too_many) EndLine();
  seen_.clear();
  return std::move(list_);
}

bool CuitListReader::TakeUtf16(std::string_view bytes) {
  std::string narrowed;
  narrowed.reserve(bytes.size() / 2 + 1);
  auto take = [&](unsigned char first, unsigned char second) {
    const unsigned unit = encoding_ == Encoding::kUtf16LittleEndian ? first | (second << 8) : (first << 8) | second;
    // Little-endian 32 00 gives 0x0032, the digit "2". A wider unit becomes "?" instead of
    // vanishing, so it still spoils a CUIT.
    narrowed.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
  };
  if (odd_byte_ && !bytes.empty()) {
    take(static_cast<unsigned char>(*odd_byte_), static_cast<unsigned char>(bytes.front()));
    odd_byte_.reset();
    bytes.remove_prefix(1);
  }
  for (; bytes.size() >= 2; bytes.remove_prefix(2))
    take(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
  if (!bytes.empty()) odd_byte_ = bytes.front();
  return TakeBytes(narrowed);
}

bool CuitListReader::TakeBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      if (!EndLine()) return false;
      continue;
    }
    // Stops at 12 characters, enough to tell a line that is too long from one of exactly 11.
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
  // Separators are already gone here, so a line of dashes alone counts as empty and "- #x" as a
  // comment.
  if (!compact_.empty() && compact_.front() != '#') {
    if (compact_.size() == kCuitLength && std::all_of(compact_.begin(), compact_.end(), IsDigit)) {
      // A repeated CUIT is dropped before AddEntry, so it uses up none of the limit.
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
        // A bad line after two distinct CUITs records 2.
        list_.invalid_places.push_back(list_.cuits.size());
      }
    }
  }
  compact_.clear();
  shown_.clear();
  cut_ = false;
  return taken;
}

// Called before the entry is stored: the 100000th still fits, the next one sets too_many and ends
// the reading.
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
  // Plain concatenation, so the folder must bring its own trailing separator: "/in/" and "a.txt"
  // give "/in/a.txt".
  return absolute ? name : input_folder + name;
}

}  // namespace vorn
