/*
 * Checks that parts of the argument strings are overwritten in place with asterisks.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(CommandLineTest, ConcealsOnlyTheStretchesAndKeepsEveryArgumentsLength) {
  std::vector<std::string> storage = {"vornpadron", "0,,c.pfx,,,,20111111112,,,secret", "pass", "tail"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());
  // Each stretch is argument, offset and length, with argument 0 being the one after the program
  // name. Thus {0, 26, 6} covers "secret", and {1, 2, 100} is cut to the two letters left in
  // "pass".
  ConcealArgumentBytes(argc, argv.data(),
                       {{0, 26, 6}, {1, 2, 100}, {2, 9, 1}, {3, 0, 1}, {7, 0, 3}});  // cut, past the end, unknown
  EXPECT_STREQ(argv[0], "vornpadron");
  EXPECT_STREQ(argv[1], "0,,c.pfx,,,,20111111112,,,******");
  EXPECT_STREQ(argv[2], "pa**");
  EXPECT_STREQ(argv[3], "tail");
  ConcealArgumentBytes(0, nullptr, {{0, 0, 1}});  // no arguments at all
}

}  // namespace
}  // namespace vorn
