// The file of CUITs of a list run (position 7 "@FILE"): one CUIT per line, written as people
// write them.
#ifndef VORN_PADRON_CUIT_LIST_FILE_H_
#define VORN_PADRON_CUIT_LIST_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorn {

// The most entries (distinct CUITs and invalid lines, what the summary box counts) that a list may
// hold: what the run keeps of its file stays small whatever the file holds.
inline constexpr std::size_t kMaxListEntries = 100000;

// How much of an invalid line its error-file line shows; a longer one is cut there and "..."
// follows. No line of a CUIT comes near it.
inline constexpr std::size_t kMaxShownLine = 100;

struct CuitList {
  std::vector<std::string> cuits;          // 11 digits each, first occurrence, file order
  std::vector<std::string> invalid_lines;  // lines that are not a CUIT, trimmed (and cut), file order
  bool too_many = false;                   // more than kMaxListEntries entries: the rest was not read
  // For each invalid line, how many CUITs come before it in the file: where it stood.
  std::vector<std::size_t> invalid_places;
};

// Reads a list a piece at a time, in any pieces: of a line only what can matter is kept, so a
// file of one endless line costs no more than a file of one CUIT.
// Dashes, dots and blanks are dropped from each line; empty lines and lines starting with "#"
// are skipped; what is then not exactly 11 digits is an invalid line. Lines end in LF or CR LF;
// a UTF-8 byte order mark in front of the first line is ignored (editors add it), and a UTF-16
// one (Notepad's "Unicode") says that the file is UTF-16 of that byte order: each of its
// characters is read as its Latin-1 byte, or "?" beyond.
class CuitListReader {
 public:
  // False once the list holds more than kMaxListEntries entries: the pieces after it are not
  // wanted.
  bool Take(std::string_view piece);
  // The list, once the last piece is in (a last line without its end counts).
  CuitList Finish();

 private:
  bool TakeBytes(std::string_view bytes);
  bool TakeUtf16(std::string_view bytes);
  bool EndLine();
  bool AddEntry();

  CuitList list_;
  std::unordered_set<std::string> seen_;
  enum class Encoding { kUnknown, kBytes, kUtf16LittleEndian, kUtf16BigEndian };
  Encoding encoding_ = Encoding::kUnknown;
  std::string start_;             // the first bytes while they may still be a byte order mark
  std::optional<char> odd_byte_;  // UTF-16: the first byte of a character split between pieces
  // The line so far: its bytes from the first non-blank one, up to kMaxShownLine of them, and
  // whether a non-blank byte beyond them was dropped.
  std::string shown_;
  bool cut_ = false;
  // Its bytes less separators, up to one more than a CUIT has.
  std::string compact_;
};

// A whole list text at once, as the reader takes it.
CuitList ParseCuitList(std::string_view text);

// The list in the file at path, read a piece at a time. nullopt when the file cannot be read: it
// is not a regular file (a folder, a FIFO, a device), cannot be opened or fails while read.
std::optional<CuitList> ReadCuitListFile(const std::string& path);

// Whether position 7 names a CUIT list file ("@" and the file name).
bool IsCuitListArgument(std::string_view position7);

// The file that "@" + name means: name as it stands when absolute, else inside the input folder.
// "@" alone names the input folder itself ("." for the current one), which no list can be.
std::string CuitListPath(const std::string& input_folder, const std::string& name);

}  // namespace vorn

#endif  // VORN_PADRON_CUIT_LIST_FILE_H_
