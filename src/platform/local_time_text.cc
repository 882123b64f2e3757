/*
 * Writes Unix milliseconds as fixed-width local time, day first.
 */
#include <cstdio>

#include "platform/clock.h"

namespace vorn {

std::string LocalTimeText(std::int64_t unix_millis) {
  const LocalDateTime t = ToLocal(unix_millis);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return text;
}

// The first ten characters are the date: "05/03/2024 14:07:09" gives "05/03/2024".
std::string LocalDateText(std::int64_t unix_millis) { return LocalTimeText(unix_millis).substr(0, 10); }

}  // namespace vorn
