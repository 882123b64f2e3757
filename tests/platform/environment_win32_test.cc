#include <windows.h>

#include <gtest/gtest.h>

#include "platform/environment.h"

namespace vorn {
namespace {

// The system's block is what a started program inherits: the variable leaves it.
TEST(EnvironmentWin32Test, ATakenVariableLeavesTheEnvironment) {
  ASSERT_TRUE(::SetEnvironmentVariableA("VORN_TEST_TAKEN", "clave secreta"));
  EXPECT_EQ(TakeEnvironmentVariable("VORN_TEST_TAKEN"), "clave secreta");
  EXPECT_EQ(::GetEnvironmentVariableA("VORN_TEST_TAKEN", nullptr, 0), 0u);
  EXPECT_EQ(TakeEnvironmentVariable("VORN_TEST_TAKEN"), std::nullopt);
}

}  // namespace
}  // namespace vorn
