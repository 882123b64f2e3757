/*
 * Checks the Windows clock code: choosing the process time zone, turning a UTC instant into local
 * time, and reading a file's modification time. Choosing a zone has two effects, both checked
 * here: the local time that is computed and the TZ variable that child processes inherit. The zone
 * is state of the whole process, so the fixture puts it back after each test.
 */
#include "platform/clock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vorn {
namespace {

// 2026-01-15T02:30:45.678Z
constexpr std::int64_t kInstant = 1768444245678;

// Puts all the parts in one string, so a single comparison covers the date and time and a failure
// prints both in full.
std::string Text(const LocalDateTime& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return out;
}

std::string ChildZone() {
  char value[64] = "";
  DWORD n = ::GetEnvironmentVariableA("TZ", value, sizeof value);
  // The call returns 0 when TZ is not set, and the needed size when the buffer is too small; n is
  // below the buffer size only when the value was copied whole.
  return n > 0 && n < sizeof value ? value : "(unset)";
}

class ClockWin32Test : public testing::Test {
 protected:
  void TearDown() override { SetProcessTimeZone(""); }
};

TEST_F(ClockWin32Test, ArgentinaIsThreeHoursBehindWhateverTheMachineSays) {
  struct Case {
    const char* zone;
    bool known;
    // Three hours before 02:30 falls on the day before, so the date must change along with the
    // hour.
    const char* local;
    // In TZ notation a positive number lies west of UTC: ART3 means three hours behind.
    const char* child;
  } cases[] = {
      {"America/Argentina/Buenos_Aires", true, "2026-01-14T23:30:45.678", "ART3"},
      {"America/Argentina/Cordoba", true, "2026-01-14T23:30:45.678", "ART3"},
      {"America/Buenos_Aires", true, "2026-01-14T23:30:45.678", "ART3"},
      {"Argentina Standard Time", true, "2026-01-14T23:30:45.678", "ART3"},
      {"UTC", true, "2026-01-15T02:30:45.678", "UTC0"},
      {"Etc/UTC", true, "2026-01-15T02:30:45.678", "UTC0"},
      // No zone database: any other zone is read as UTC and reported unknown.
      {"Europe/Madrid", false, "2026-01-15T02:30:45.678", "UTC0"},
  };
  // The zone is not reset between cases, so each call must fully replace the one before it; UTC
  // comes right after four Argentine names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(SetProcessTimeZone(c.zone), c.known);
    EXPECT_EQ(Text(ToLocal(kInstant)), c.local);
    EXPECT_EQ(ChildZone(), c.child);
  }
}

TEST_F(ClockWin32Test, EmptyZoneIsTheMachinesOwn) {
  ASSERT_TRUE(SetProcessTimeZone(""));
  EXPECT_EQ(ChildZone(), "(unset)");
  // The third value is the day of the week, 4 for Thursday. The instant is the same as kInstant,
  // but given in parts.
  SYSTEMTIME utc{2026, 1, 4, 15, 2, 30, 45, 678}, local{};
  // A null zone means the one set on the machine, so Windows itself supplies the expected time and
  // the test holds in whatever zone it runs.
  ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  LocalDateTime expected{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                         local.wMinute, local.wSecond, local.wMilliseconds};
  EXPECT_EQ(Text(ToLocal(kInstant)), Text(expected));
}

TEST_F(ClockWin32Test, FileModificationTimeInMillisecondsOrMinusOne) {
  char folder[MAX_PATH], file[MAX_PATH];
  ASSERT_GT(::GetTempPathA(MAX_PATH, folder), 0u);
  // With 0 as its number the call picks a unique name and creates the file, which is why it is
  // opened below with OPEN_EXISTING.
  ASSERT_NE(::GetTempFileNameA(folder, "vrn", 0, file), 0u);
  HANDLE h = ::CreateFileA(file, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULARGE_INTEGER ticks;
  // A FILETIME counts steps of 100 nanoseconds from 1601. The milliseconds from 1601 to 1970 are
  // added first, then each millisecond becomes 10000 steps: 1768444245678 gives
  // 134129178456780000.
  ticks.QuadPart = static_cast<ULONGLONG>(kInstant + 11644473600000) * 10000;
  FILETIME ft{ticks.LowPart, ticks.HighPart};
  EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
  ::CloseHandle(h);
  EXPECT_EQ(FileModifiedMillis(file), kInstant);
  ::DeleteFileA(file);
  EXPECT_EQ(FileModifiedMillis(file), -1);
}

}  // namespace
}  // namespace vorn
