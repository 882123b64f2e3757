/*
 * Turns local date-times and expiration text into integers of one layout, so that a single
 * subtraction sets a ticket's expiry against the clock. PackedExpiration and
 * ExpirationIsComparable skip and stop at the same characters, so a count of 17 vouches for the
 * number read.
 */
#include "auth/ticket_expiry.h"

namespace vorn {

std::int64_t PackedTimestamp(const LocalDateTime& t) {
  std::int64_t packed = t.year;
  packed = packed * 100 + t.month;
  packed = packed * 100 + t.day;
  packed = packed * 100 + t.hour;
  packed = packed * 100 + t.minute;
  packed = packed * 100 + t.second;
  return packed * 1000 + t.millisecond;
}

std::int64_t PackedNow(const Clock& clock) { return PackedTimestamp(ToLocal(clock.NowMillis())); }

std::int64_t PackedExpiration(std::string_view expiration) {
  constexpr std::int64_t kMax = 9223372036854775807LL;
  std::int64_t value = 0;
  for (char c : expiration) {
    if (c == '-' || c == ' ' || c == '/' || c == ':' || c == '.') continue;
    // With a "T" between date and time the reading ends early: "2024-05-01T10:20" gives 20240501,
    // far below a packed clock value.
    if (c < '0' || c > '9') break;
    if (value > (kMax - 9) / 10) break;  // an absurd value saturates instead of overflowing
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ExpirationIsComparable(std::string_view expiration) {
  int digits = 0;
  for (char c : expiration) {
    if (c == '-' || c == ' ' || c == '/' || c == ':' || c == '.') continue;
    if (c < '0' || c > '9') break;
    ++digits;
  }
  return digits == 17;
}

std::int64_t TicketTimeLeft(std::string_view expiration, const Clock& clock) {
  return PackedExpiration(expiration) - PackedNow(clock);
}

}  // namespace vorn
