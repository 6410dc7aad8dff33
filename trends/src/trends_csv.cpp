/*
 * Writes rows as comma-separated lines and reads them back. appendRow writes the UTC time, the
 * mode, W or L, then each figure either as a count or as thousandths with exactly three decimals.
 * parseCount and parseThousandths accept only unsigned decimal text within kLargestCount and
 * kLargestThousandths. CsvScanner takes one character at a time through take, a state machine over
 * quoted and unquoted fields that copies each field into fixed storage. take returns true at each
 * line's end; rowFromRecord then makes a GameRow from a complete, well-formed record, or nothing.
 */
#include "trends_csv.h"

#include <charconv>

#include "utc_time.h"

namespace Trends {
namespace {

void appendCount(std::string& out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void appendHeader(std::string& out) {
    out.append(kHeaderLine);
    out.push_back('\n');
}

std::size_t formatThousandths(std::int64_t thousandths, char* out) {
    char* at = out;
    // Negation in unsigned arithmetic gives the magnitude even of the most negative value.
    std::uint64_t magnitude = static_cast<std::uint64_t>(thousandths);
    if (thousandths < 0) {
        *at++ = '-';
        magnitude = 0 - magnitude;
    }
    // The whole part, then three fraction digits always written: 4567 becomes "4.567" and 5
    // becomes "0.005".
    at = std::to_chars(at, out + 24, magnitude / 1000).ptr;
    const auto fraction = static_cast<unsigned>(magnitude % 1000);
    *at++ = '.';
    *at++ = static_cast<char>('0' + fraction / 100);
    *at++ = static_cast<char>('0' + fraction / 10 % 10);
    *at++ = static_cast<char>('0' + fraction % 10);
    return static_cast<std::size_t>(at - out);
}

void appendRow(std::string& out, const GameRow& row) {
    char text[kUtcTextSize];
    out.append(text, formatUtc(row.endedSeconds, text));
    out.push_back(',');
    out.append(modeName(row.mode));
    out.append(row.won ? ",W" : ",L");
    for (std::size_t i = 0; i < kFigureCount; ++i) {
        out.push_back(',');
        if (kFigures[i].whole) {
            appendCount(out, row.figures[i]);
        } else {
            char number[24];
            out.append(number, formatThousandths(row.figures[i], number));
        }
    }
    out.push_back('\n');
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    // At most 13 digits keeps the loop far from int64 overflow; kLargestCount then rejects
    // anything above 12 digits' worth, while leading zeros still pass.
    if (text.empty() || text.size() > 13) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kLargestCount) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseThousandths(std::string_view text) {
    const std::size_t point = text.find('.');
    // With no point, substr(0, npos) takes the whole text.
    const auto whole = parseCount(text.substr(0, point));
    if (!whole) return std::nullopt;
    std::int64_t value = *whole * 1000;
    if (point == std::string_view::npos) return value;
    const std::string_view fraction = text.substr(point + 1);
    // A trailing point with no digits after it is rejected.
    if (fraction.empty()) return std::nullopt;
    // Example: "12.3456" gives 12000 + 300 + 40 + 5 = 12345; the fourth digit, 6, rounds it to
    // 12346.
    std::int64_t scale = 100;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (!isDigit(fraction[i])) return std::nullopt;
        if (i < 3) {
            value += (fraction[i] - '0') * scale;
            scale /= 10;
        } else if (i == 3 && fraction[i] >= '5') {
            ++value;  // half up; later digits cannot change it
        }
    }
    // 999999999999.9995 would round to what no row may hold.
    if (value > kLargestThousandths) return std::nullopt;
    return value;
}

bool CsvRecord::isHeader() const {
    // Each field must equal the column name at the same place in kHeaderLine.
    if (malformed || count != kColumnCount) return false;
    std::string_view expected = kHeaderLine;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t comma = expected.find(',');
        if (fields[i] != expected.substr(0, comma)) return false;
        expected.remove_prefix(comma == std::string_view::npos ? expected.size() : comma + 1);
    }
    return true;
}

void CsvScanner::startRecord() {
    record_.count = 0;
    record_.malformed = false;
    record_.blank = false;
    fieldLength_ = 0;
    recordHasBytes_ = false;
    state_ = State::FieldStart;
}

void CsvScanner::append(char c) {
    // Once the record is malformed or every column is filled, characters are dropped.
    if (record_.malformed || record_.count == kColumnCount) return;  // not kept; endField tells
    // A field longer than kLongestField marks the record malformed instead of overrunning its
    // storage.
    if (fieldLength_ == kLongestField) {
        record_.malformed = true;
        return;
    }
    storage_[record_.count][fieldLength_++] = c;
}

void CsvScanner::endField() {
    if (record_.count == kColumnCount) {
        record_.malformed = true;  // a field beyond the last column
    } else {
        record_.fields[record_.count] = std::string_view(storage_[record_.count].data(), fieldLength_);
        ++record_.count;
    }
    fieldLength_ = 0;
}

bool CsvScanner::endRecord() {
    // A line that held nothing, or only a carriage return, is blank, and no field is ended for it.
    if (!recordHasBytes_) {
        record_.blank = true;
        return true;
    }
    endField();
    // Too few columns also makes the record malformed.
    if (record_.count != kColumnCount) record_.malformed = true;
    return true;
}

// Returns true only at a line's end, when record_ holds the finished line. Nothing here resets it;
// startRecord does that.
bool CsvScanner::take(char c) {
    switch (state_) {
        case State::Quoted:
            if (c == '\n') {
                // The file's rows are lines: a quote left open ends with its
                // line, and the next line is a row of its own.
                record_.malformed = true;
                return endRecord();
            }
            recordHasBytes_ = true;
            if (c == '"') {
                state_ = State::QuoteSeen;
            } else {
                append(c);
            }
            return false;
        case State::QuoteSeen:
            // A doubled quote inside a quoted field stands for one quote character.
            if (c == '"') {
                append(c);
                state_ = State::Quoted;
                return false;
            }
            // Any other character closes the quoted field and falls through, so a comma ends the
            // field and a newline ends the line.
            state_ = State::AfterQuoted;
            break;
        case State::FieldStart:
            if (c == '"') {
                recordHasBytes_ = true;
                state_ = State::Quoted;
                return false;
            }
            break;
        case State::Unquoted:
        case State::AfterQuoted:
            break;
    }
    // Outside quotes. A carriage return is taken as part of a CR LF line end.
    if (c == '\n') return endRecord();
    if (c == '\r') return false;
    recordHasBytes_ = true;
    if (c == ',') {
        endField();
        state_ = State::FieldStart;
        return false;
    }
    // Text after a closing quote, or a quote inside an unquoted field.
    if (state_ == State::AfterQuoted || c == '"') record_.malformed = true;
    if (state_ != State::AfterQuoted) state_ = State::Unquoted;
    append(c);
    return false;
}

std::optional<GameRow> rowFromRecord(const CsvRecord& record) {
    if (record.malformed || record.blank || record.count != kColumnCount) return std::nullopt;
    GameRow row;
    const auto ended = parseUtc(record.fields[0]);
    const auto mode = modeNamed(record.fields[1]);
    const std::string_view result = record.fields[2];
    // Any unreadable time, unknown mode or result other than W or L drops the row.
    if (!ended || !mode || (result != "W" && result != "L")) return std::nullopt;
    row.endedSeconds = *ended;
    row.mode = *mode;
    row.won = result == "W";
    for (std::size_t i = 0; i < kFigureCount; ++i) {
        const std::string_view text = record.fields[3 + i];
        // Counts and reals each go through their own parser; any figure out of range rejects the
        // row.
        const auto value = kFigures[i].whole ? parseCount(text) : parseThousandths(text);
        if (!value) return std::nullopt;
        row.figures[i] = *value;
    }
    return row;
}

}  // namespace Trends
