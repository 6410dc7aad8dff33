/*
 * Converts between "YYYY-MM-DDThh:mm:ss[.fffffff]Z" text and signed 100 ns ticks since 1970-01-01
 * UTC, working only on integers. parseUtcTimestamp checks the fixed separators, reads each field
 * with digits, checks its range, adds any fraction and counts whole days with daysFromCivil.
 * formatUtcTimestamp splits ticks into days and time of day, then runs the inverse day count. The
 * output always has seven fraction digits and a Z, which the parser accepts.
 */
#include "sim/scenario/civil_time.h"

#include <cinttypes>
#include <cstdio>

#include "velmora/host.h"

namespace Velmora::Sim {
namespace {

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

}  // namespace

// Howard Hinnant's days_from_civil: eras of 400 years, years starting in March
// so that the leap day is the last day of the year.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    // This is floor division, so a negative year still lands in an era with yearOfEra in 0..399;
    // for example, year -1 gives (-1 - 399) / 400 = -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked example for 1970-01-01: the year becomes 1969, era 4 and yearOfEra 369. dayOfYear is
    // (153*10+2)/5 = 306, and dayOfEra is 134685 + 92 - 3 + 306 = 135080. Then 4*146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::optional<std::int64_t> parseUtcTimestamp(std::string_view text) {
    // 2026-03-01T20:00:00Z
    // 0123456789012345678
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The month bounds are tested before daysInMonth in this || chain, so its kDays[month - 1]
    // only ever sees months 1 to 12.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }

    std::int64_t fractionTicks = 0;
    std::size_t pos = 19;
    if (text[pos] == '.') {
        ++pos;
        std::int64_t scale = kTicksPerSecond;
        const std::size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Each digit divides scale by 10, so seven digits reach a single tick and an eighth is
            // rejected rather than rounded; ".5" adds 5 * (kTicksPerSecond / 10), which is half a
            // second.
            if (pos - first == 7) return std::nullopt;  // finer than a tick
            scale /= 10;
            fractionTicks += (text[pos] - '0') * scale;
            ++pos;
        }
        // A dot with no digit after it is rejected.
        if (pos == first) return std::nullopt;
    }
    // Exactly one 'Z' must end the text; a missing Z or any trailing byte fails.
    if (pos + 1 != text.size() || text[pos] != 'Z') return std::nullopt;

    const std::int64_t days = daysFromCivil(*year, *month, *day);
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second;
    return seconds * kTicksPerSecond + fractionTicks;
}

std::string formatUtcTimestamp(std::int64_t ticks) {
    constexpr std::int64_t kTicksPerDay = 86400 * kTicksPerSecond;
    // Floor division keeps ofDay non-negative before 1970. For example, ticks = -1 gives days = -1
    // and ofDay = kTicksPerDay - 1, which formats as 1969-12-31T23:59:59.9999999Z.
    const std::int64_t days = ticks >= 0 ? ticks / kTicksPerDay : (ticks - kTicksPerDay + 1) / kTicksPerDay;
    const std::int64_t ofDay = ticks - days * kTicksPerDay;
    // Howard Hinnant's civil_from_days, the inverse of daysFromCivil.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // Months 1 and 2 belong to the March-based year before, so one is added back.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    const std::int64_t seconds = ofDay / kTicksPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%07" PRId64 "Z",
                  year, month, day, seconds / 3600, seconds / 60 % 60, seconds % 60, ofDay % kTicksPerSecond);
    return text;
}

}  // namespace Velmora::Sim
