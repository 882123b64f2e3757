// Replays the narrowing fuzzer's corpus: answer bodies (many of them malformed UTF-8) under the
// Content-Type they came with must narrow without a fault, and the program's own code page must
// come back from its widening unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/answer_charset.h"
#include "common/codepage.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

constexpr std::string_view kContentTypes[] = {
    "",
    "text/xml",
    "text/xml;charset=UTF-8",
    "text/xml; charset=\"utf-8\"",
    "text/xml; charset=ISO-8859-1",
    "application/soap+xml; action=\"x\"; charset=windows-1252",
    "text/html; charset=us-ascii",
    "text/xml; charset=koi8-r",
    "text/plain; Charset = 'latin1' ; q=1",
    "text/xml; charset=",
};

TEST(NarrowingCorpusTest, EveryCorpusAnswerNarrows) {
  const std::filesystem::path corpus = std::filesystem::path(VORN_SOURCE_DIR) / "fuzz/corpus/narrowing";
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    ++files;
    const std::string input = test::Slurp(entry.path().string());
    std::string_view content_type, body;
    if (!input.empty() && static_cast<unsigned char>(input[0]) < 0x20) {
      content_type = kContentTypes[static_cast<unsigned char>(input[0]) % std::size(kContentTypes)];
      body = std::string_view(input).substr(1);
    } else {
      const size_t nul = input.find('\0');
      content_type = std::string_view(input).substr(0, nul);
      body = nul == std::string::npos ? std::string_view() : std::string_view(input).substr(nul + 1);
    }
    SCOPED_TRACE(entry.path().filename().string());

    const std::string narrowed = NarrowAnswer(body, content_type);
    const bool ascii =
        std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      EXPECT_EQ(narrowed, body);
    }
    // A character never takes more bytes narrowed than it took in UTF-8, nor does a bad sequence.
    EXPECT_LE(NarrowAnswer(body, "text/xml; charset=utf-8").size(), body.size());
    EXPECT_EQ(NarrowAnswer(body, "text/xml; charset=windows-1252").size(), body.size());
    EXPECT_EQ(NarrowAnswer(Cp437ToUtf8(body), "text/xml; charset=utf-8"), body);
    const std::string charset = CharsetOfContentType(content_type);
    EXPECT_EQ(charset.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace vorn
