#include "platform/instance_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/text_win32.h"

namespace vorn {
namespace {

TEST(InstanceLockWin32Test, NameIsTheFullPathInUpperCaseWithUnderscoresForBackslashes) {
  EXPECT_EQ(InstanceLockName("C:\\Program Files\\Vorn\\vornpadron.exe"), "C:_PROGRAM FILES_VORN_VORNPADRON.EXE");
  // The "vorn\.." pair cancels out before the name is built, so this spelling ends in the same
  // text as the one above.
  EXPECT_EQ(InstanceLockName("c:\\program files\\vorn\\..\\Vorn\\VornPadron.exe"),
            "C:_PROGRAM FILES_VORN_VORNPADRON.EXE");
}

// The program file itself decides the name, however the caller spelt its path.
TEST(InstanceLockWin32Test, EverySpellingOfAnExistingFileGivesOneName) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"VornLock" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring file = folder + L"\\VornPadron.exe";
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ::CloseHandle(handle);
  const std::string exact = AnsiFromWide(file);
  std::string lower = exact;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string dotted =
      AnsiFromWide(folder) + "\\.\\..\\" + AnsiFromWide(folder.substr(folder.rfind(L'\\') + 1)) + "\\vornpadron.EXE";
  EXPECT_EQ(InstanceLockName(lower), InstanceLockName(exact));
  EXPECT_EQ(InstanceLockName(dotted), InstanceLockName(exact));
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST(InstanceLockWin32Test, ASecondClaimOfTheSameProgramFails) {
  // A named mutex reports that it already existed to every later creator, this process included.
  const std::string program = "C:\\test\\" + std::to_string(::GetCurrentProcessId()) + "\\vornpadron.exe";
  std::string problem;
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed);
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kRunning);
  EXPECT_EQ(
      ClaimSingleInstance("C:\\test\\" + std::to_string(::GetCurrentProcessId()) + "\\otra\\vornpadron.exe", &problem),
      InstanceClaim::kClaimed);
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace vorn
