// The clock, and local time in the process time zone (set from the timezone setting at start).
#ifndef VORN_PLATFORM_CLOCK_H_
#define VORN_PLATFORM_CLOCK_H_

#include <cstdint>
#include <string>

namespace vorn {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00Z.
  virtual std::int64_t NowMillis() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t NowMillis() const override;
};

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Local wall-clock time of an instant in the process time zone.
LocalDateTime ToLocal(std::int64_t unix_millis);

// "dd/mm/yyyy hh:mm:ss" and "dd/mm/yyyy" of an instant in the process time zone.
std::string LocalTimeText(std::int64_t unix_millis);
std::string LocalDateText(std::int64_t unix_millis);

// Makes zone (an IANA name) the process time zone for ToLocal and for child processes. A zone
// that the system does not know falls back to Argentina's fixed offset when it names Argentina,
// else to UTC; returns false then.
bool SetProcessTimeZone(const std::string& zone);

// Last modification time of a file in milliseconds since the epoch; -1 when it cannot be read
// (which compares as the earliest possible time).
std::int64_t FileModifiedMillis(const std::string& file);

}  // namespace vorn

#endif  // VORN_PLATFORM_CLOCK_H_
