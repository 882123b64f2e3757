// Times as WSAA reads and writes them. Login ticket requests carry local Argentina time,
// usually without an offset; tickets carry milliseconds and "-03:00". Argentina has kept
// UTC-3 all year since 2009, so a fixed offset is exact and needs no time zone database.
#ifndef VORN_SIM_SIM_TIME_H_
#define VORN_SIM_SIM_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::sim {

inline constexpr std::int64_t kArgentinaOffsetMs = -3 * 3600 * 1000;

// Milliseconds since the epoch of the real clock.
std::int64_t SystemNowMs();

// "YYYY-MM-DDTHH:MM:SS", optionally ".f..." and "Z" or "+HH:MM"/"-HH:MM". Without an offset the
// time is Argentina time. Nothing for anything else (out-of-range fields included).
std::optional<std::int64_t> ParseXsdDateTime(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS.mmm-03:00".
std::string FormatArgentina(std::int64_t epoch_ms);

// The HTTP Date form: "Mon, 14 Dec 2026 03:05:09 GMT".
std::string FormatHttpDate(std::int64_t epoch_ms);

}  // namespace vorn::sim

#endif  // VORN_SIM_SIM_TIME_H_
