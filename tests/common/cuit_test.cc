#include "common/cuit.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CuitTest, CheckDigitOfTheFirstTen) {
  for (const char* valid : {"20111111112", "30666666662", "20123456786", "27555555550", "30712345671", "20101010105"})
    EXPECT_TRUE(HasValidCheckDigit(valid)) << valid;
  for (const char* invalid : {"20111111113", "2011111111", "201111111120", "2011111111A", "2O111111112", ""})
    EXPECT_FALSE(HasValidCheckDigit(invalid)) << invalid;
  // 20-00000001: the weights give a remainder whose check digit would be 10; no CUIT has it.
  EXPECT_EQ(CuitCheckDigit("2000000001"), std::nullopt);
  EXPECT_EQ(CuitCheckDigit("2011111111"), 2);
  EXPECT_EQ(CuitCheckDigit("2010101010"), 5);
  EXPECT_EQ(CuitCheckDigit("201111111"), std::nullopt);
}

}  // namespace
}  // namespace vorn
