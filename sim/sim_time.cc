/*
 * Converts between epoch milliseconds and the date texts the simulator reads and writes, without
 * the C library's time zone or locale. Parsing validates the fields, then goes through
 * DaysFromCivil; formatting splits the time with SplitDays and goes back through CivilFromDays.
 * The two calendar functions are inverses and must change together. No state is kept.
 */
#include "sim/sim_time.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace vorn::sim {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the previous one and a leap
  // day falls at its end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and January month 10, giving day 306 for 1 January.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe is 135080: 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days, so that dividing by 365 gives the right year even on
  // the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 is March again, so 10 and 11 are January and February, for which the next line adds
  // the year back.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool Digits(std::string_view s, size_t at, size_t count, int& out) {
  // The length is tested before any character is read. After a failure out may hold a partial
  // number and must not be used.
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

unsigned DaysInMonth(int y, int m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Whole days since the epoch and the milliseconds into the last one, also before 1970.
std::pair<std::int64_t, std::int64_t> SplitDays(std::int64_t epoch_ms) {
  std::int64_t days = epoch_ms / 86400000;
  std::int64_t rest = epoch_ms % 86400000;
  // A negative remainder is moved into the day before: -1 ms becomes day -1 and 86,399,999 ms.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  return {days, rest};
}

}  // namespace

std::int64_t SystemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> ParseXsdDateTime(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The size test comes before the separators are indexed; the fields have fixed positions, so
  // "2024-1-5" is refused.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) ||
      s[16] != ':' || !Digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  // The month is checked before DaysInMonth uses it. Hour 24 and second 60 are refused.
  if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) {
    return std::nullopt;
  }
  size_t i = 19;
  std::int64_t ms = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t start = i;
    std::int64_t scale = 100;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits after the third add nothing because scale has reached 0: ".5" gives 500 and ".1239"
      // gives 123. A point without digits is refused.
      ms += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  // A text without a zone is taken as Argentine time.
  std::int64_t offset_ms = kArgentinaOffsetMs;
  if (i < s.size()) {
    if (s[i] == 'Z' && i + 1 == s.size()) {
      offset_ms = 0;
    } else if ((s[i] == '+' || s[i] == '-') && i + 6 == s.size() && s[i + 3] == ':') {
      int oh, om;
      if (!Digits(s, i + 1, 2, oh) || !Digits(s, i + 4, 2, om) || oh > 14 || om > 59) return std::nullopt;
      offset_ms = (oh * 60 + om) * 60000LL * (s[i] == '-' ? -1 : 1);
    } else {
      return std::nullopt;
    }
  }
  const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // Subtracting the offset gives UTC: midnight of 1970-01-01 at -03:00 has an offset of
  // -10,800,000 and yields 10,800,000.
  return ((days * 24 + h) * 60 + mi) * 60000LL + se * 1000LL + ms - offset_ms;
}

std::string FormatArgentina(std::int64_t epoch_ms) {
  // The time is shifted first and then split as if it were UTC. The suffix below is fixed text, so
  // it has to agree with kArgentinaOffsetMs.
  const auto [days, rest] = SplitDays(epoch_ms + kArgentinaOffsetMs);
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d-03:00", y, m, d, static_cast<int>(rest / 3600000),
                static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buf;
}

std::string FormatHttpDate(std::int64_t epoch_ms) {
  static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01: Thu
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto [days, rest] = SplitDays(epoch_ms);
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[64];
  // The double remainder keeps the index from 0 to 6 before 1970 too: day -1 gives 6, "Wed".
  std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT", kWeekdays[((days % 7) + 7) % 7], d,
                kMonths[m - 1], y, static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                static_cast<int>(rest / 1000 % 60));
  return buf;
}

}  // namespace vorn::sim
