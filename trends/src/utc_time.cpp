/*
 * Converts between wall-clock time and the fixed 20-character UTC text the trends file uses, with
 * no locale or time zone data. Seconds since 1970 are the common unit. systemTicks and
 * secondsFromTicks produce them, and civilFromSeconds splits them into a calendar date and time.
 * formatUtc and formatShortDate write that date out, and parseUtc reads the same text back into
 * seconds. The day counting uses floored division, so times before 1970 land on the right day.
 */
#include "utc_time.h"

#include <algorithm>
#include <chrono>

namespace Trends {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Howard Hinnant's days-from-civil and civil-from-days, proleptic Gregorian.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls last; 2000-03-01 gives era 5, day 0, and 5*146097-719468 = 11017 days after
    // 1970-01-01.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

// Rounds toward minus infinity where / rounds toward zero: floorDiv(-1, 86400) is -1, not 0, so
// one second before 1970 falls on 1969-12-31.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Month must be 1..12 because it indexes kDays unchecked; in parseUtc the month test comes first
// and || stops before this call.
unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Writes exactly width digits from the right, zero-padded and with no terminator; higher digits
// are dropped, and value must not be negative.
void putDigits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Reads text[at, at+width) unchecked, so the caller must know the text is long enough; parseUtc
// checks the size first.
std::optional<unsigned> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// Clamping to these limits keeps the year at four non-negative digits for putDigits.
constexpr std::int64_t kFirstSecond = -62'167'219'200;   // 0000-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253'402'300'799;    // 9999-12-31T23:59:59Z

}  // namespace

std::int64_t systemTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t secondsFromTicks(std::int64_t ticks) {
    return floorDiv(ticks, kTicksPerSecond);
}

CivilTime civilFromSeconds(std::int64_t seconds) {
    // Because days is floored, inDay always lies in 0..86399: -1 second gives day -1 and inDay
    // 86399.
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const std::int64_t inDay = seconds - days * kSecondsPerDay;
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t dayOfEra = z - era * 146'097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    CivilTime civil;
    civil.day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0..9 are March to December, and 10 and 11 are January and
    // February, which add one to the year.
    civil.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
    civil.hour = static_cast<unsigned>(inDay / 3600);
    civil.minute = static_cast<unsigned>(inDay / 60 % 60);
    civil.second = static_cast<unsigned>(inDay % 60);
    return civil;
}

std::size_t formatUtc(std::int64_t seconds, char* out) {
    const CivilTime t = civilFromSeconds(std::clamp(seconds, kFirstSecond, kLastSecond));
    putDigits(out, t.year, 4);
    out[4] = '-';
    putDigits(out + 5, t.month, 2);
    out[7] = '-';
    putDigits(out + 8, t.day, 2);
    out[10] = 'T';
    putDigits(out + 11, t.hour, 2);
    out[13] = ':';
    putDigits(out + 14, t.minute, 2);
    out[16] = ':';
    putDigits(out + 17, t.second, 2);
    out[19] = 'Z';
    return kUtcTextSize;
}

std::optional<std::int64_t> parseUtc(std::string_view text) {
    if (text.size() != kUtcTextSize || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // This also rejects hour 24, second 60 and dates such as 1900-02-29.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    return daysFromCivil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
}

std::size_t formatShortDate(std::int64_t seconds, char* out) {
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const CivilTime t = civilFromSeconds(std::clamp(seconds, kFirstSecond, kLastSecond));
    // Each name takes three characters, so month 3 starts at offset 6.
    std::copy_n(kMonths + (t.month - 1) * 3, 3, out);
    out[3] = ' ';
    putDigits(out + 4, t.day, 2);
    return 6;
}

}  // namespace Trends
