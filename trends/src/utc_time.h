#pragma once

// UTC times as the trends file writes them, "2026-03-01T20:05:00Z": no locale,
// no time zone database.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Trends {

struct CivilTime {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
};

// The system's wall clock now, in 100 ns ticks since 1970-01-01 00:00 UTC
// (std::chrono::system_clock: a host's virtual clock reaches it).
std::int64_t systemTicks();

// Seconds since 1970-01-01 00:00 UTC from 100 ns wall-clock ticks, rounded down.
std::int64_t secondsFromTicks(std::int64_t ticks);

CivilTime civilFromSeconds(std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ssZ" into `out`, which holds at least kUtcTextSize
// characters; the length written. Years outside 0..9999 are held at those limits.
inline constexpr std::size_t kUtcTextSize = 20;
std::size_t formatUtc(std::int64_t seconds, char* out);

// The exact form formatUtc writes, with a real date and time; nullopt otherwise.
std::optional<std::int64_t> parseUtc(std::string_view text);

// "Mar 01": the month's English short name and the day.
std::size_t formatShortDate(std::int64_t seconds, char* out);  // 6 characters

}  // namespace Trends
