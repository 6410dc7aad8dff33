// Whatever the statistics file holds, reading it must not crash and must not
// depend on how its bytes arrive: split into chunks of the sizes the first
// byte chooses, it reads as in one piece. Both readings agree with a plain
// reader over the whole text (the reference below, with no limits of its
// own: every record, every digit). What is read survives a save and a second
// reading: once written, the records read back the same, the file reads
// whole, and it writes the same bytes again.
#include <bit>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "stats/stats_format.h"
#include "stats/stats_reader.h"

namespace {

// ---------------------------------------------------------------- the reference

bool isSpace(char c) {
    // Lists the six characters that the C locale's isspace accepts, written out so the reference
    // does not depend on any locale.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text at once; values as a text stream without a locale reads them.
class ReferenceReader {
public:
    // Holds only a view: the text must outlive the reader. Reading starts at offset 0.
    explicit ReferenceReader(std::string_view text) : text_(text) {}

    // Needs at least one digit before or after the point. An exponent is taken only when digits
    // follow it, so "1e" reads 1 and leaves "e" unread. On failure pos_ is not moved.
    bool readDouble(double& value) {
        skipSpace();
        std::size_t pos = pos_;
        const bool negative = skipSign(pos);
        const std::size_t mantissa = pos;
        pos = skipDigits(pos);
        bool digits = pos > mantissa;
        if (pos < text_.size() && text_[pos] == '.') {
            const std::size_t fraction = pos + 1;
            pos = skipDigits(fraction);
            digits = digits || pos > fraction;
        }
        if (!digits) return false;
        if (pos < text_.size() && (text_[pos] == 'e' || text_[pos] == 'E')) {
            std::size_t exponentDigits = pos + 1;
            skipSign(exponentDigits);
            const std::size_t exponentEnd = skipDigits(exponentDigits);
            if (exponentEnd > exponentDigits) pos = exponentEnd;
        }
        double magnitude = 0.0;
        // The sign was stripped first because from_chars rejects a leading '+'. For "-2.5e3" it
        // parses "2.5e3" to 2500 and the sign makes it -2500. An out-of-range value returns an
        // error, and the read fails.
        const auto [end, error] = std::from_chars(text_.data() + mantissa, text_.data() + pos, magnitude);
        if (error != std::errc{} || end != text_.data() + pos) return false;
        value = negative ? -magnitude : magnitude;
        pos_ = pos;
        return true;
    }

    // Builds the magnitude in 64 bits from the digits after an optional sign, so "+007" reads 7.
    bool readInt(std::int32_t& value) {
        skipSpace();
        std::size_t pos = pos_;
        const bool negative = skipSign(pos);
        const std::size_t digits = pos;
        std::int64_t magnitude = 0;
        while (pos < text_.size() && isDigit(text_[pos])) {
            magnitude = magnitude * 10 + (text_[pos] - '0');
            // Stops at 2147483648, one past the int32 maximum. A long digit string never
            // overflows, and -2147483648 can still be negated into range.
            if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
            ++pos;
        }
        if (pos == digits) return false;
        const std::int64_t signedValue = negative ? -magnitude : magnitude;
        // Rejects the positive side of that extra value: "2147483648" fails while "-2147483648"
        // reads.
        if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
        value = static_cast<std::int32_t>(signedValue);
        pos_ = pos;
        return true;
    }

    // Takes any byte after white space, so the result field accepts every character.
    bool readChar(char& value) {
        skipSpace();
        if (pos_ >= text_.size()) return false;
        value = text_[pos_++];
        return true;
    }

    std::size_t position() const { return pos_; }

private:
    bool skipSign(std::size_t& pos) const {
        if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) return text_[pos++] == '-';
        return false;
    }
    std::size_t skipDigits(std::size_t pos) const {
        while (pos < text_.size() && isDigit(text_[pos])) ++pos;
        return pos;
    }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Reading {
    std::vector<GameRecord> records;  // every complete record
    bool whole = false;               // nothing but white space after the last one
};

// A record is a double, two ints and a char, read in that order. The first record that does not
// complete ends the reading, and `end` stays just past the last complete one. Empty text gives no
// records and reads whole.
Reading readReference(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ReferenceReader reader(text);
    Reading reading;
    std::size_t end = 0;
    for (;;) {
        GameRecord game;
        if (!reader.readDouble(game.boostUsed) || !reader.readInt(game.bigPads) || !reader.readInt(game.smallPads) ||
            !reader.readChar(game.result)) {
            break;
        }
        reading.records.push_back(game);
        end = reader.position();
    }
    // A partial record leaves non-space bytes after `end`, so the reading is not whole.
    reading.whole = true;
    for (std::size_t i = end; i < text.size(); ++i) reading.whole = reading.whole && isSpace(text[i]);
    return reading;
}

// ---------------------------------------------------------------- the checks

bool same(const GameRecord& a, const GameRecord& b) {
    // Compares the double by its bits, so a NaN matches a NaN with the same bits, while 0.0 and
    // -0.0 differ.
    return a.smallPads == b.smallPads && a.bigPads == b.bigPads && a.result == b.result &&
           std::bit_cast<std::uint64_t>(a.boostUsed) == std::bit_cast<std::uint64_t>(b.boostUsed);
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Copies the records the reader keeps into a fresh history.
GameHistory newestOf(const StatsReader& reader) {
    GameHistory history;
    reader.appendNewestTo(history);
    return history;
}

// Once feed returns false, no further chunk is fed and finish is skipped, the same pattern as the
// one-shot read.
StatsReader readInChunks(std::string_view text, std::uint8_t plan) {
    StatsReader reader;
    bool going = true;
    for (unsigned i = 0; going && !text.empty(); ++i) {
        // Sizes from 1 to 64 bytes, in an order the plan chooses.
        const std::size_t size = 1 + ((plan + 1u) * (i + 1u) * 2654435761u >> 26) % 64;
        const std::string_view chunk = text.substr(0, size);
        text.remove_prefix(chunk.size());
        going = reader.feed(chunk);
    }
    if (going) reader.finish();
    return reader;
}

}  // namespace

// The first byte picks the chunk plan and the remaining bytes are the file. An empty input has
// neither, so it is skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t plan = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    StatsReader oneShot;
    if (oneShot.feed(text)) oneShot.finish();
    const StatsReader chunked = readInChunks(text, plan);
    const GameHistory first = newestOf(oneShot);
    const GameHistory split = newestOf(chunked);
    // Chunking must change neither the count of records read nor whether the file read whole.
    check(chunked.recordsRead() == oneShot.recordsRead() && chunked.readWhole() == oneShot.readWhole());
    check(split.size() == first.size());
    for (std::size_t i = 0; i < first.size(); ++i) check(same(split[i], first[i]));

    const Reading reference = readReference(text);
    // The reader counts every record, but the history keeps only the newest kMaxHistory.
    check(oneShot.recordsRead() == reference.records.size() && oneShot.readWhole() == reference.whole);
    check(first.size() == std::min(reference.records.size(), kMaxHistory));
    const std::size_t dropped = reference.records.size() - first.size();
    // The kept records are the newest ones. With 5 records and a limit of 3, dropped is 2, so
    // first[0] must match reference record 2.
    for (std::size_t i = 0; i < first.size(); ++i) check(same(first[i], reference.records[dropped + i]));

    // Written records must read back complete, whole and all present.
    const std::string written = formatStatsRecords(first);
    StatsReader again;
    if (again.feed(written)) again.finish();
    check(again.readWhole() && again.recordsRead() == first.size());
    const GameHistory second = newestOf(again);
    for (std::size_t i = 0; i < first.size(); ++i) {
        const GameRecord& a = first[i];
        const GameRecord& b = second[i];
        check(a.bigPads == b.bigPads && a.smallPads == b.smallPads && a.result == b.result);
        // The boost is compared as formatted text rather than by bits: the value read back only
        // has to format like the one written.
        check(formatBoostUsed(a.boostUsed) == formatBoostUsed(b.boostUsed));
    }
    // Writing what was read back must reproduce the same bytes.
    check(formatStatsRecords(second) == written);
    return 0;
}
