#include "stats/stats_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads values the way a text stream does, without a locale: whitespace is
// skipped before each value, and a value that cannot be read fails the record.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text) {}

    bool readDouble(double& value) {
        skipSpace();
        std::size_t pos = pos_;
        const bool negative = skipSign(pos);
        // Only decimal digits with an optional fraction and exponent: no
        // "inf", "nan" or hexadecimal forms.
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
            if (exponentEnd > exponentDigits) pos = exponentEnd;  // else the "e" is not part of the number
        }
        double magnitude = 0.0;
        const auto [end, error] = std::from_chars(text_.data() + mantissa, text_.data() + pos, magnitude);
        if (error != std::errc{} || end != text_.data() + pos) return false;
        value = negative ? -magnitude : magnitude;
        pos_ = pos;
        return true;
    }

    bool readInt(std::int32_t& value) {
        skipSpace();
        std::size_t pos = pos_;
        const bool negative = skipSign(pos);
        const std::size_t digits = pos;
        std::int64_t magnitude = 0;
        while (pos < text_.size() && isDigit(text_[pos])) {
            magnitude = magnitude * 10 + (text_[pos] - '0');
            if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
            ++pos;
        }
        if (pos == digits) return false;
        const std::int64_t signedValue = negative ? -magnitude : magnitude;
        if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
        value = static_cast<std::int32_t>(signedValue);
        pos_ = pos;
        return true;
    }

    bool readChar(char& value) {
        skipSpace();
        if (pos_ >= text_.size()) return false;
        value = text_[pos_++];
        return true;
    }

private:
    // Steps over an optional sign at `pos`; true when it was a minus.
    bool skipSign(std::size_t& pos) const {
        if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) {
            return text_[pos++] == '-';
        }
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

}  // namespace

std::string formatBoostUsed(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string formatStatsRecords(const GameHistory& history) {
    std::string text;
    text.reserve(history.size() * 32);
    const auto line = [&text](std::string_view value) {
        text += value;
        text += "\r\n";
    };
    for (const GameRecord& game : history) {
        line(formatBoostUsed(game.boostUsed));
        line(std::to_string(game.bigPads));
        line(std::to_string(game.smallPads));
        line(std::string_view(&game.result, 1));
    }
    return text;
}

std::size_t parseStatsRecords(std::string_view text, GameHistory& history) {
    RecordReader reader(text);
    std::size_t appended = 0;
    for (;;) {
        GameRecord game;
        if (!reader.readDouble(game.boostUsed) || !reader.readInt(game.bigPads) || !reader.readInt(game.smallPads) ||
            !reader.readChar(game.result)) {
            return appended;
        }
        history.push_back(game);
        ++appended;
    }
}
