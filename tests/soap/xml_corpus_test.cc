// Replays the fuzzer's seed corpus: inputs that once found new paths through the reader, most of
// them malformed, must flatten without a fault in every mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "soap/flatten_answer.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

TEST(XmlCorpusTest, EveryCorpusFileFlattens) {
  const std::filesystem::path corpus = std::filesystem::path(VORN_SOURCE_DIR) / "fuzz/corpus/xml";
  test::TempDir dir;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    ++files;
    const std::string answer = test::Slurp(entry.path().string());
    for (bool debug : {false, true}) {
      std::string named_nodes;
      for (const AnswerFilter filter : {AnswerFilter::kTicket, AnswerFilter::kPersona, AnswerFilter::kPersonaList}) {
        for (const Pair& pair : FlattenAnswer(answer, filter, debug ? &named_nodes : nullptr)) {
          ASSERT_FALSE(pair.name.empty()) << entry.path().filename();
          ASSERT_EQ(pair.name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
              << entry.path().filename();
        }
      }
    }
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace vorn
