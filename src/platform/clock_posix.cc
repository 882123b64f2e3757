/*
 * Reads the clock, converts instants to local time and reads file times through POSIX calls. The
 * zone is process-wide state in TZ, so SetProcessTimeZone has to run before ToLocal for its zone
 * to count.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"

namespace vorn {

std::int64_t SystemClock::NowMillis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime ToLocal(std::int64_t unix_millis) {
  std::int64_t seconds = unix_millis / 1000;
  int millis = static_cast<int>(unix_millis % 1000);
  // Division truncates toward zero, so instants before 1970 borrow a second: -1 gives 0 s and -1
  // ms, corrected to -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis};
}

bool SetProcessTimeZone(const std::string& zone) {
  // glibc silently treats an unknown zone as UTC; check for the zone file ourselves.
  bool known = zone.empty() || zone.find("..") == std::string::npos;
  if (known && !zone.empty()) {
    std::string path = zone[0] == '/' ? zone : "/usr/share/zoneinfo/" + zone;
    struct stat st {};
    known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // TZ offsets count westward as positive, so the 3 below means UTC-3.
  std::string value = zone;
  if (!known) {
    // Argentina has kept UTC-3 without summer time since 2009.
    value = zone.find("Argentina") != std::string::npos ? "<-03>3" : "UTC0";
  }
  // Without TZ the system's default zone applies.
  if (value.empty()) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", value.c_str(), 1);
  }
  ::tzset();
  return known;
}

std::int64_t FileModifiedMillis(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

}  // namespace vorn
