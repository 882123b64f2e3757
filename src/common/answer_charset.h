// The characters of an answer as HTTP and XML label them, and the answer in the program's 8-bit
// text (code page 437, see common/codepage.h) or in its own characters.
#ifndef VORN_COMMON_ANSWER_CHARSET_H_
#define VORN_COMMON_ANSWER_CHARSET_H_

#include <string>
#include <string_view>

namespace vorn {

// The charset parameter of a Content-Type header, lower-cased and unquoted; empty when absent.
std::string CharsetOfContentType(std::string_view content_type);

// An answer body narrowed to 8-bit text. It is decoded by the charset of content_type, else by
// the encoding of its XML declaration, else as UTF-8; UTF-8, ISO-8859-1, Windows-1252 and
// US-ASCII are known, any other charset is read as UTF-8. Malformed UTF-8 gives one U+FFFD per
// maximal ill-formed subsequence (so one "?"); a leading UTF-8 byte order mark is dropped.
std::string NarrowAnswer(std::string_view body, std::string_view content_type);

// The same answer body in its own characters, as UTF-8: decoded by the same rule as NarrowAnswer,
// without the narrowing. UTF-8 passes as it came (malformed sequences included), a leading byte
// order mark dropped; a single-byte charset is widened.
std::string AnswerToUtf8(std::string_view body, std::string_view content_type);

}  // namespace vorn

#endif  // VORN_COMMON_ANSWER_CHARSET_H_
