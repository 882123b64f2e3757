#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace vorn {
namespace {

// The child of these tests is this test program again: with VORN_TEST_CHILD set it does one small
// job before GoogleTest starts and ends. Its arguments are those its C runtime split from the
// command line, as openssl.exe's are.
void Put(HANDLE stream, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

[[maybe_unused]] const bool kIsChild = [] {
  const char* job = std::getenv("VORN_TEST_CHILD");
  if (!job) return false;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
  const std::string j = job;
  if (j == "args") {
    for (int i = 1; i < __argc; ++i) Put(out, std::string("[") + __argv[i] + "]");
  } else if (j == "streams") {
    Put(out, "salida");
    Put(err, "error");
  } else if (j == "flood") {
    // Far beyond a pipe's buffer, standard error first: a reader that waits on standard output
    // alone would never see the end.
    Put(err, std::string(2000000, 'e'));
    Put(out, std::string(2000000, 'o'));
  } else if (j == "input") {
    char buffer[256];
    DWORD n = 0, total = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) total += n;
    HANDLE console =
        ::CreateFileW(L"CONIN$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    Put(out, std::to_string(total) + (console == INVALID_HANDLE_VALUE ? " no console" : " console"));
  } else if (j.rfind("env:", 0) == 0) {
    const char* value = std::getenv(j.substr(4).c_str());
    Put(out, value ? value : "(unset)");
  } else if (j.rfind("reset:", 0) == 0) {
    ::ResetEvent(reinterpret_cast<HANDLE>(std::strtoull(j.c_str() + 6, nullptr, 10)));
  } else if (j.rfind("exit:", 0) == 0) {
    ::ExitProcess(static_cast<UINT>(std::strtoul(j.c_str() + 5, nullptr, 10)));
  }
  ::ExitProcess(0);
}();

ProcessResult Child(const std::string& job, std::vector<std::string> args = {}, EnvironmentAdditions env = {}) {
  args.insert(args.begin(), ProgramPath());
  env.emplace_back("VORN_TEST_CHILD", job);
  return RunProcess(args, env);
}

TEST(ProcessWin32Test, ExitCodeAndBothOutputs) {
  ProcessResult r = Child("streams");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.std_out, "salida");
  EXPECT_EQ(r.std_err, "error");
  for (int code : {1, 2, 255, static_cast<int>(0xC0000005u) /* an access violation */}) {
    EXPECT_EQ(Child("exit:" + std::to_string(static_cast<unsigned>(code))).exit_code, code);
  }
}

TEST(ProcessWin32Test, EveryArgumentArrivesWholeThroughTheChildsOwnSplit) {
  const std::vector<std::string> args = {
      "pkcs12",
      "C:\\Mis Datos\\certif.pfx",
      "",
      "C:\\Mis Datos\\",
      "a\"b c",
      "\" -out x \"",
      "\\\\srv\\dir\\",
      "tab\there",
      "se\xF1or",
  };
  ProcessResult r = Child("args", args);
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.std_out, expected);
}

TEST(ProcessWin32Test, LargeOutputOnBothStreamsDoesNotDeadlock) {
  ProcessResult r = Child("flood");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.std_out, std::string(2000000, 'o'));
  EXPECT_EQ(r.std_err, std::string(2000000, 'e'));
}

TEST(ProcessWin32Test, ChildHasNoInputAndNoConsoleToAskOn) { EXPECT_EQ(Child("input").std_out, "0 no console"); }

TEST(ProcessWin32Test, ExtraEnvironmentReachesTheChildOnlyAndReplacesAnyCase) {
  ASSERT_EQ(std::getenv("VORN_TEST_SECRET"), nullptr);
  ::SetEnvironmentVariableA("Vorn_Test_Replaced", "viejo");
  EXPECT_EQ(Child("env:VORN_TEST_SECRET", {}, {{"VORN_TEST_SECRET", "s3 cr3t"}}).std_out, "s3 cr3t");
  EXPECT_EQ(Child("env:VORN_TEST_REPLACED", {}, {{"VORN_TEST_REPLACED", "nuevo"}}).std_out, "nuevo");
  ::SetEnvironmentVariableA("Vorn_Test_Replaced", nullptr);
  EXPECT_EQ(::GetEnvironmentVariableA("VORN_TEST_SECRET", nullptr, 0), 0u);
}

TEST(ProcessWin32Test, InheritableHandlesOfTheProgramStayOut) {
  // The child resets the event through the handle's number: only an inherited copy reaches it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE event = ::CreateEventW(&sa, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Child("reset:" + std::to_string(reinterpret_cast<std::uintptr_t>(event))).exit_code, 0);
  EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ::CloseHandle(event);
}

TEST(ProcessWin32Test, FoundInTheProgramsOwnFolderFirstElseMinusOne) {
  // Started from another folder, by bare name without ".exe", with a PATH that does not lead to it.
  std::string path = ProgramPath();
  std::string name = path.substr(path.find_last_of('\\') + 1);
  name.resize(name.size() - 4);
  char old_folder[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryA(MAX_PATH, old_folder), 0u);
  char temp[MAX_PATH];
  ASSERT_GT(::GetTempPathA(MAX_PATH, temp), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryA(temp));
  ProcessResult found = RunProcess({name}, {{"VORN_TEST_CHILD", "streams"}});
  ProcessResult missing = RunProcess({"vorn-no-existe-este-programa"});
  ::SetCurrentDirectoryA(old_folder);
  EXPECT_EQ(found.exit_code, 0);
  EXPECT_EQ(found.std_out, "salida");
  EXPECT_EQ(missing.exit_code, -1);
  EXPECT_EQ(missing.std_out, "");
  EXPECT_EQ(missing.std_err, "");
}

}  // namespace
}  // namespace vorn
