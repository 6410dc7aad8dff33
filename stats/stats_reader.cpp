/*
 * Parses the stats text incrementally. feed takes bytes in chunks of any size; state_ tracks the
 * place inside the current number, and field_ tracks which of boostUsed, bigPads, smallPads and
 * result comes next. Both are kept between calls, so a number split across chunks reads as one. A
 * record counts once its result byte is taken and goes into newest_, a ring of kMaxHistory slots.
 * Any byte that fits no state moves to Stopped, after which feed returns false; finish tells
 * whether the text ended between records.
 */
#include "stats/stats_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// An exponent this large overflows or underflows whatever the digits before
// it, yet stays far from the limits of its type when a file's length of
// leading or trailing digits is added.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;
// The text handed to the conversion stays short: past this, every number with
// at most kMaxDigits + 1 digits is out of range either way.
constexpr std::int64_t kPowerLimit = 100'000;

// One past the int32 maximum, so "-2147483648" reads, while a larger magnitude stops the reading
// before count_ grows further.
constexpr std::int64_t kCountLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSign(char c) {
    return c == '+' || c == '-';
}

bool isExponentMark(char c) {
    return c == 'e' || c == 'E';
}

}  // namespace

bool StatsReader::feed(std::string_view bytes) noexcept {
    std::size_t i = 0;
    // Each state either takes the byte (++i) or hands it, untaken, to the state it moves to.
    while (i < bytes.size()) {
        const char c = bytes[i];
        switch (state_) {
            case State::ByteOrderMark:
                // markBytes_ survives between feeds, so a mark split across two chunks is still
                // matched.
                if (static_cast<unsigned char>(c) == kByteOrderMark[markBytes_]) {
                    ++i;
                    if (++markBytes_ == sizeof kByteOrderMark) state_ = State::Space;
                    break;
                }
                // A broken mark: its first byte cannot start a number.
                if (markBytes_ > 0) return stop();
                state_ = State::Space;
                break;
            case State::Space:
                if (isSpace(c)) {
                    ++i;
                    break;
                }
                if (!startValue(c)) return false;
                ++i;
                break;
            case State::BoostSign:
                if (isDigit(c)) {
                    state_ = State::BoostInteger;
                } else if (c == '.') {
                    state_ = State::BoostPoint;
                    ++i;
                } else {
                    return stop();
                }
                break;
            case State::BoostInteger:
                if (isDigit(c)) {
                    addMantissaDigit(c, false);
                    ++i;
                } else if (c == '.') {
                    state_ = State::BoostFraction;
                    ++i;
                } else if (isExponentMark(c)) {
                    state_ = State::BoostE;
                    ++i;
                } else if (!endBoostUsed()) {
                    return false;
                }
                break;
            case State::BoostPoint:
                // A point must be followed by a digit: "." or ".e" alone stops the reading.
                if (!isDigit(c)) return stop();
                state_ = State::BoostFraction;
                break;
            case State::BoostFraction:
                if (isDigit(c)) {
                    addMantissaDigit(c, true);
                    ++i;
                } else if (isExponentMark(c)) {
                    state_ = State::BoostE;
                    ++i;
                } else if (!endBoostUsed()) {
                    return false;
                }
                break;
            case State::BoostE:
                if (isSign(c)) {
                    exponentNegative_ = c == '-';
                    state_ = State::BoostExponentSign;
                    ++i;
                } else if (isDigit(c)) {
                    state_ = State::BoostExponent;
                } else {
                    // The number ends before the "e", where bigPads cannot start.
                    return stop();
                }
                break;
            case State::BoostExponentSign:
                if (!isDigit(c)) return stop();  // as after a bare "e"
                state_ = State::BoostExponent;
                break;
            case State::BoostExponent:
                if (isDigit(c)) {
                    // Digits past kExponentCap are dropped, so the exponent stays below ten times
                    // the cap plus ten, far inside int64.
                    if (exponent_ < kExponentCap) exponent_ = exponent_ * 10 + (c - '0');
                    ++i;
                } else if (!endBoostUsed()) {
                    return false;
                }
                break;
            case State::CountSign:
                if (!isDigit(c)) return stop();
                state_ = State::CountDigits;
                break;
            case State::CountDigits:
                if (isDigit(c)) {
                    // count_ is at most kCountLimit before this step, so the product cannot
                    // overflow int64.
                    count_ = count_ * 10 + (c - '0');
                    if (count_ > kCountLimit) return stop();
                    ++i;
                } else if (!endCount()) {
                    return false;
                }
                break;
            case State::Stopped:
                return false;
        }
    }
    return state_ != State::Stopped;
}

// A last record that ends with its result byte and no line break is still whole: after 'W' the
// state is Space with field_ back at BoostUsed. Ending just after the "3" of bigPads leaves
// CountDigits, so stopped_ is set.
void StatsReader::finish() noexcept {
    if (state_ == State::Stopped) return;
    // Anywhere but between records (or before a mark began), the file ended
    // inside a record, or inside a broken mark, which the reading cannot take.
    const bool betweenRecords = (state_ == State::Space && field_ == Field::BoostUsed) ||
                                (state_ == State::ByteOrderMark && markBytes_ == 0);
    finished_ = true;
    stopped_ = !betweenRecords;
    state_ = State::Stopped;
}

// Only the last kMaxHistory records survive the ring. With 30 read, i runs from 5 to 29, reading
// slots 5 to 24 and then 0 to 4, oldest first.
void StatsReader::appendNewestTo(GameHistory& history) const {
    const std::uint64_t kept = std::min<std::uint64_t>(recordsRead_, kMaxHistory);
    for (std::uint64_t i = recordsRead_ - kept; i < recordsRead_; ++i) {
        history.push_back(newest_[i % kMaxHistory]);
    }
}

// Sets all three together and returns false, so a state can simply return stop().
bool StatsReader::stop() {
    state_ = State::Stopped;
    finished_ = true;
    stopped_ = true;
    return false;
}

bool StatsReader::startValue(char c) {
    negative_ = c == '-';
    switch (field_) {
        case Field::BoostUsed:
            digitCount_ = 0;
            inexact_ = false;
            scale_ = 0;
            exponent_ = 0;
            exponentNegative_ = false;
            if (isSign(c)) {
                state_ = State::BoostSign;
            } else if (isDigit(c)) {
                addMantissaDigit(c, false);
                state_ = State::BoostInteger;
            } else if (c == '.') {
                state_ = State::BoostPoint;
            } else {
                return stop();
            }
            return true;
        case Field::BigPads:
        case Field::SmallPads:
            count_ = 0;
            if (isSign(c)) {
                state_ = State::CountSign;
            } else if (isDigit(c)) {
                count_ = c - '0';
                state_ = State::CountDigits;
            } else {
                return stop();
            }
            return true;
        case Field::Result:
            // The result byte is kept as is, and the record goes to slot recordsRead_ %
            // kMaxHistory: the 27th record, read when recordsRead_ is 26, lands in slot 1.
            record_.result = c;
            newest_[recordsRead_ % kMaxHistory] = record_;
            ++recordsRead_;
            field_ = Field::BoostUsed;
            return true;
    }
    return stop();
}

// Keeps up to kMaxDigits significant digits in digits_, with scale_ the power of ten they are
// multiplied by as an integer. For "0.0125", the integer zero is skipped, the fraction zero makes
// scale_ -1, and "125" brings it to -4, giving 125e-4.
void StatsReader::addMantissaDigit(char c, bool fraction) {
    if (digitCount_ == 0 && c == '0') {
        // A leading zero only places the digits that follow.
        if (fraction) --scale_;
        return;
    }
    if (digitCount_ < kMaxDigits) {
        digits_[digitCount_++] = c;
        if (fraction) --scale_;
        return;
    }
    // Past kMaxDigits a digit can only tell whether the value lies above the
    // digits kept, which one more nonzero digit tells as well.
    if (c != '0') inexact_ = true;
    // A dropped integer digit still raises the power by one; a dropped fraction digit only marks
    // inexact_.
    if (!fraction) ++scale_;
}

bool StatsReader::endBoostUsed() {
    double magnitude = 0.0;
    // With no significant digit, as in "0.000", magnitude stays 0.0 and no conversion runs.
    if (digitCount_ > 0) {
        std::size_t length = digitCount_;
        std::int64_t power = scale_ + (exponentNegative_ ? -exponent_ : exponent_);
        if (inexact_) {
            // One more digit, one place lower, puts the value just above the kept digits, as the
            // dropped nonzero digits did.
            digits_[length++] = '1';
            --power;
        }
        power = std::clamp(power, -kPowerLimit, kPowerLimit);
        digits_[length++] = 'e';
        char* const end = digits_ + sizeof digits_;
        // digits_ now holds text such as "125e-4" for from_chars. A conversion error, such as the
        // range error for 1e400, stops the reading.
        length = static_cast<std::size_t>(std::to_chars(digits_ + length, end, power).ptr - digits_);
        const auto [parsedEnd, error] = std::from_chars(digits_, digits_ + length, magnitude);
        if (error != std::errc{} || parsedEnd != digits_ + length) return stop();
    }
    // The byte that ended the number is left for Space, which skips it or starts bigPads with it.
    record_.boostUsed = negative_ ? -magnitude : magnitude;
    field_ = Field::BigPads;
    state_ = State::Space;
    return true;
}

bool StatsReader::endCount() {
    const std::int64_t value = negative_ ? -count_ : count_;
    if (value > std::numeric_limits<std::int32_t>::max()) return stop();
    if (field_ == Field::BigPads) {
        record_.bigPads = static_cast<std::int32_t>(value);
        field_ = Field::SmallPads;
    } else {
        record_.smallPads = static_cast<std::int32_t>(value);
        // After smallPads, the next non-space byte is taken as the result.
        field_ = Field::Result;
    }
    state_ = State::Space;
    return true;
}
