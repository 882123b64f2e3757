/*
 * Sets a variable, takes it, and checks that getenv no longer finds it and that a second take
 * gives no value.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorn {
namespace {

TEST(EnvironmentTest, ATakenVariableLeavesTheEnvironment) {
  ASSERT_EQ(::setenv("VORN_TEST_TAKEN", "clave", 1), 0);
  EXPECT_EQ(TakeEnvironmentVariable("VORN_TEST_TAKEN"), "clave");
  EXPECT_EQ(std::getenv("VORN_TEST_TAKEN"), nullptr);
  EXPECT_EQ(TakeEnvironmentVariable("VORN_TEST_TAKEN"), std::nullopt);
}

}  // namespace
}  // namespace vorn
