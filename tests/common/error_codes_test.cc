/*
 * Pins two lookups: a Windows error code to its fixed text, and an errno value to a Windows error
 * code. Both can map several inputs to one result, so neither can be reversed.
 */
#include "common/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vorn {
namespace {

// Codes 14 and 81 fall in gaps between listed codes and 91 follows the last one here; they give
// the same fallback as 0 and -1.
TEST(ErrorTextTest, TableAndUnknownCodes) {
  struct Case {
    long code;
    const char* text;
  } cases[] = {
      {1, "INVALID FUNCTION NUMBER"}, {5, "ACCESS DENIED"},
      {65, "ACCESS DENIED"},          {23, "CYCLIC REDUNDANCY CHECK (CRC) -- PART OF DISK IS BAD"},
      {32, "SHARING VIOLATION"},      {90, "REQUIRED SYSTEM COMPONENT NOT INSTALLED"},
      {0, "ERROR INDETERMINADO"},     {-1, "ERROR INDETERMINADO"},
      {14, "ERROR INDETERMINADO"},    {81, "ERROR INDETERMINADO"},
      {91, "ERROR INDETERMINADO"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorCodeText(c.code), c.text) << c.code;
}

TEST(ErrorTextTest, ErrnoMapsToWindowsCodes) {
  EXPECT_EQ(WindowsErrorCode(ENOENT), 2);
  EXPECT_EQ(WindowsErrorCode(ENOTDIR), 3);
  EXPECT_EQ(WindowsErrorCode(EMFILE), 4);
  EXPECT_EQ(WindowsErrorCode(EACCES), 5);
  EXPECT_EQ(WindowsErrorCode(EROFS), 5);
  EXPECT_EQ(WindowsErrorCode(EBUSY), 32);
  EXPECT_EQ(WindowsErrorCode(EIO), 31);
}

}  // namespace
}  // namespace vorn
