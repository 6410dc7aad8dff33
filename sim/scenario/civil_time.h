#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Velmora::Sim {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DDThh:mm:ssZ" (UTC, optionally with a fraction of a second of up to
// seven digits) as 100 ns ticks since 1970-01-01 00:00 UTC. No locale and no
// time zone database take part; anything else, or an impossible date, is nullopt.
std::optional<std::int64_t> parseUtcTimestamp(std::string_view text);

// The other way: ticks since 1970 (up to the year 9999) as
// "YYYY-MM-DDThh:mm:ss.fffffffZ", to the tick, which parseUtcTimestamp reads back exactly.
std::string formatUtcTimestamp(std::int64_t ticks);

}  // namespace Velmora::Sim
