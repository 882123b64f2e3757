#include "soap/pair_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace vorn {

void PrintTo(const Pair& pair, std::ostream* out) { *out << pair.name << "=\"" << pair.value << '"'; }

namespace {

// A value set after later pairs were added moves to the end of the value block; cutting the list
// back must keep it, and nothing of one pair may leak into another.
TEST(PairListTest, ValuesSetLateAndCutsKeepEveryPairWhole) {
  PairList pairs{{"ERRORCONSTANCIA", ""}, {"ERROR", "first"}};
  pairs.push_back({"ERROR", ""});
  pairs.SetValue(0, "section");  // not the last pair: its value moves
  pairs.SetValue(2, "third");    // the last pair: replaced in place
  pairs.push_back({"MENSAJE", "dropped"});
  pairs.Truncate(3);

  EXPECT_EQ(pairs, (PairList{{"ERRORCONSTANCIA", "section"}, {"ERROR", "first"}, {"ERROR", "third"}}));
  pairs.push_back({"MENSAJE", "after the cut"});
  EXPECT_EQ(pairs[0].value, "section");
  EXPECT_EQ(pairs[3], (Pair{"MENSAJE", "after the cut"}));
  EXPECT_EQ(pairs.Find("ERROR")->value, "first");
  EXPECT_FALSE(pairs.Find("TOKEN"));

  // A part of the list is a list of its own.
  const auto second = std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.name == "ERROR"; });
  EXPECT_EQ(PairList(second + 1, pairs.end()), (PairList{{"ERROR", "third"}, {"MENSAJE", "after the cut"}}));
  EXPECT_NE(PairList(second, pairs.end()), PairList(second + 1, pairs.end()));
}

}  // namespace
}  // namespace vorn
