#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stats/game_record.h"

// Reads the statistics file as its bytes arrive, in chunks of any size, by the
// rules of a text stream without a locale: white space is skipped before each
// value (boostUsed, bigPads, smallPads, result), a number is the longest text
// that forms one, and the reading stops for good at the first value that
// cannot be read, dropping the incomplete record. A UTF-8 byte-order mark at
// the very start is skipped.
//
// Memory stays the same whatever the file holds: only the newest kMaxHistory
// records are kept (the history keeps no more at the next finished game, and
// the averages and the page never look further back), and a number of any
// length is reduced as it streams to the digits that can change its value.
class StatsReader {
public:
    // The next bytes of the file. False once the reading has stopped: the
    // rest of the file would change nothing and need not be read.
    bool feed(std::string_view bytes) noexcept;
    // The file has ended.
    void finish() noexcept;

    // Every byte went into complete records, white space aside: the file can
    // be saved over without losing anything it held. False when the reading
    // stopped at a value, or the file ended inside a record. Meaningful after
    // finish() or a false feed().
    bool readWhole() const { return finished_ && !stopped_; }
    // Complete records read, the dropped older ones included.
    std::uint64_t recordsRead() const { return recordsRead_; }
    // Appends the newest records read (at most kMaxHistory), oldest first.
    void appendNewestTo(GameHistory& history) const;

private:
    enum class State : std::uint8_t {
        ByteOrderMark,  // the file's first bytes, which may be a byte-order mark
        Space,          // white space before the value of `field_`
        BoostSign,      // boostUsed: a sign read, a digit or full stop must follow
        BoostInteger,   // boostUsed: digits before a full stop
        BoostPoint,     // boostUsed: a full stop with no digit before it
        BoostFraction,  // boostUsed: after a full stop that follows or precedes digits
        BoostE,         // boostUsed: an "e", which belongs to the number only if digits follow
        BoostExponentSign,
        BoostExponent,
        CountSign,      // bigPads or smallPads: a sign read
        CountDigits,
        Stopped,
    };
    enum class Field : std::uint8_t { BoostUsed, BigPads, SmallPads, Result };

    static constexpr std::size_t kMaxDigits = 800;  // enough to round any double exactly

    bool stop();
    bool startValue(char c);
    void addMantissaDigit(char c, bool fraction);
    bool endBoostUsed();
    bool endCount();
    void endRecord(char result);

    State state_ = State::ByteOrderMark;
    Field field_ = Field::BoostUsed;
    std::uint8_t markBytes_ = 0;
    bool finished_ = false;
    bool stopped_ = false;

    GameRecord record_;
    bool negative_ = false;
    // boostUsed being read: digits_[0..digitCount_) x 10^scale_ x 10^(+-exponent_),
    // with `inexact_` when nonzero digits beyond kMaxDigits were dropped.
    std::size_t digitCount_ = 0;
    bool inexact_ = false;
    std::int64_t scale_ = 0;
    std::int64_t exponent_ = 0;
    bool exponentNegative_ = false;
    // bigPads or smallPads being read.
    std::int64_t count_ = 0;

    std::array<GameRecord, kMaxHistory> newest_{};  // a ring: the next record goes to recordsRead_ % kMaxHistory
    std::uint64_t recordsRead_ = 0;
    char digits_[kMaxDigits + 32];  // then a digit for `inexact_`, "e" and the power of ten
};
