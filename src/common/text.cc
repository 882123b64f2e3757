/*
 * Byte-wise text helpers that return either a narrower view of the caller's bytes or a new string.
 * The trims copy nothing, so their result is valid only while the original text lives. Case
 * mapping works on ASCII ranges, so the locale plays no part.
 */
#include "common/text.h"

#include <cstdio>

namespace vorn {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (!IsBlankChar(c)) return false;
  return true;
}

std::string_view TrimValue(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && IsBlankChar(s[begin])) ++begin;
  size_t end = s.size();
  while (end > begin && s[end - 1] == ' ') --end;
  return s.substr(begin, end - begin);
}

std::string_view TrimSpaces(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && s[begin] == ' ') ++begin;
  size_t end = s.size();
  while (end > begin && s[end - 1] == ' ') --end;
  return s.substr(begin, end - begin);
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

std::string RightAligned(long long number, int width) {
  std::string digits = std::to_string(number);
  // The sign takes a place too: -5 in width 3 gives one space and -5, while 1234 gives three
  // asterisks.
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

long long LeadingNumber(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Above 922337203685477579 one more digit could overflow, so reading stops and the digits so
    // far are the result.
    if (value > (9223372036854775807LL - 9) / 10) break;  // saturate rather than overflow
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

std::string BlankControlBytes(std::string text) {
  for (char& c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return text;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern matches without advancing pos, so the loop below would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Inserted text is not searched again: aaa with aa replaced by b gives ba.
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string PasswordMask(std::string_view password) { return password.empty() ? "" : "********"; }

}  // namespace vorn
