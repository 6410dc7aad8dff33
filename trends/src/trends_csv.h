#pragma once

// QuellixTrends.csv, one row at a time: RFC 4180 with LF line ends, one row a
// line. Writing never consults the locale; reading accepts what any
// spreadsheet writes back (quoted fields, CR LF) and streams, holding one
// record at most. A quoted field never reaches past the end of its line: a
// line with a quote left open is one malformed record, and costs only itself.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "game_row.h"

namespace Trends {

// Appends the header line, LF included.
void appendHeader(std::string& out);
// Appends the row's line, LF included: reals with three decimals and '.'.
void appendRow(std::string& out, const GameRow& row);

// A real's text as the file writes it, "12.345" ("0.000" for 0), from thousandths.
std::size_t formatThousandths(std::int64_t thousandths, char* out);  // out: at least 24 characters
// A plain decimal, "12", "12.3", "12.3456" (no sign, exponent or grouping), in
// thousandths rounded half up; nullopt for anything else or beyond
// kLargestThousandths once rounded, so that what is read is written back as
// the same value.
std::optional<std::int64_t> parseThousandths(std::string_view text);
// Digits only, at most kLargestCount.
std::optional<std::int64_t> parseCount(std::string_view text);

// One record of the file, its fields unquoted. Valid until the next record.
struct CsvRecord {
    std::array<std::string_view, kColumnCount> fields{};
    std::size_t count = 0;   // fields found, up to kColumnCount
    bool malformed = false;  // too many fields, a field too long, or broken quoting (an open quote at the line's end)
    bool blank = false;      // an empty line

    bool isHeader() const;
};

// Splits bytes into records as they come, whatever the chunks. Fields longer
// than any the file writes make the record malformed rather than grow memory.
class CsvScanner {
public:
    static constexpr std::size_t kLongestField = 40;

    // Calls onRecord(const CsvRecord&) for every record completed in `bytes`.
    template <class OnRecord>
    void feed(std::string_view bytes, OnRecord&& onRecord) {
        for (const char c : bytes) {
            if (take(c)) {
                onRecord(record_);
                startRecord();
            }
        }
    }

    // True when bytes of a record without its LF are held: at the end of the
    // input, a last line cut short.
    bool pending() const { return recordHasBytes_; }
    // Forgets what is pending.
    void reset() { startRecord(); }

private:
    // QuoteSeen: a quote inside a quoted field, which either closes it or
    // starts a doubled quote. AfterQuoted: past a closing quote.
    enum class State : std::uint8_t { FieldStart, Unquoted, Quoted, QuoteSeen, AfterQuoted };

    bool take(char c);  // true when c ended a record
    bool endRecord();
    void startRecord();
    void endField();
    void append(char c);

    // A malformed record is still split by the rules above, so that the next
    // record starts where it should; only its fields are no longer kept.
    State state_ = State::FieldStart;
    CsvRecord record_;
    std::array<std::array<char, kLongestField>, kColumnCount> storage_{};
    std::size_t fieldLength_ = 0;
    bool recordHasBytes_ = false;
};

// The row the record holds, or nullopt when any field is not as the file writes it.
std::optional<GameRow> rowFromRecord(const CsvRecord& record);

}  // namespace Trends
