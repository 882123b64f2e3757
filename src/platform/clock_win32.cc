#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "common/argentina_zone.h"
#include "platform/clock.h"
#include "platform/text_win32.h"

namespace vorn {
namespace {

constexpr std::int64_t kEpochDifferenceMillis = 11644473600000;  // 1601-01-01 to 1970-01-01

// Windows has no zone database: the zones of the timezone setting are told apart by name.
// Argentina has kept UTC-3 without summer time since 2009, so a fixed offset is its rule.
struct ProcessZone {
  bool machine = true;  // the machine's own zone and summer-time rules
  int offset_minutes = 0;
};
ProcessZone g_zone;

bool NamesUtc(std::string_view zone) {
  constexpr std::string_view kNames[] = {"UTC", "Etc/UTC", "GMT", "Etc/GMT", "Universal", "Etc/Universal", "Zulu"};
  for (std::string_view name : kNames)
    if (zone == name) return true;
  return false;
}

// The C runtime of a child (openssl) reads its zone from TZ, written in its own short form; the
// program itself never asks its C runtime for local time.
void SetChildZone(const char* value) { ::SetEnvironmentVariableA("TZ", value); }

FILETIME ToFileTime(std::int64_t unix_millis) {
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>(unix_millis + kEpochDifferenceMillis) * 10000;
  FILETIME ft;
  ft.dwLowDateTime = ticks.LowPart;
  ft.dwHighDateTime = ticks.HighPart;
  return ft;
}

}  // namespace

std::int64_t SystemClock::NowMillis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime ToLocal(std::int64_t unix_millis) {
  SYSTEMTIME utc{}, local{};
  if (g_zone.machine) {
    FILETIME ft = ToFileTime(unix_millis);
    if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
  } else {
    FILETIME ft = ToFileTime(unix_millis + static_cast<std::int64_t>(g_zone.offset_minutes) * 60000);
    if (!::FileTimeToSystemTime(&ft, &local)) return {};
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

bool SetProcessTimeZone(const std::string& zone) {
  if (zone.empty()) {
    g_zone = {};
    SetChildZone(nullptr);
    return true;
  }
  if (IsArgentinaZone(zone)) {
    g_zone = {false, -180};
    SetChildZone("ART3");
    return true;
  }
  g_zone = {false, 0};
  SetChildZone("UTC0");
  return NamesUtc(zone);
}

std::int64_t FileModifiedMillis(const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WideFromAnsi(file).c_str(), GetFileExInfoStandard, &data)) return -1;
  ULARGE_INTEGER ticks;
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  return static_cast<std::int64_t>(ticks.QuadPart / 10000) - kEpochDifferenceMillis;
}

}  // namespace vorn
