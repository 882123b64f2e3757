// A clock that reads what the test sets, and local instants for the process time zone.
#ifndef VORN_TESTS_SUPPORT_FAKE_CLOCK_H_
#define VORN_TESTS_SUPPORT_FAKE_CLOCK_H_

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace vorn::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t now_millis = 0) : now_(now_millis) {}
  std::int64_t NowMillis() const override { return now_; }
  void Set(std::int64_t now_millis) { now_ = now_millis; }
  void Advance(std::int64_t millis) { now_ += millis; }

 private:
  std::int64_t now_;
};

// The instant at which the local clock of the process time zone shows this date and time.
inline std::int64_t LocalMillis(int year, int month, int day, int hour, int minute, int second = 0,
                                int millisecond = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + millisecond;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_FAKE_CLOCK_H_
