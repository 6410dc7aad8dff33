// The one quoted form velmora-sim prints and reads.
#include "sim/scenario/quoted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velmora::Sim::commentStart;
using Velmora::Sim::quotedText;
using Velmora::Sim::readQuotedText;

namespace {

// Each case fixes the exact printed form, then reads it back with " after" appended, so the reader
// must stop right after the closing quote and hand back what follows as rest.
TEST(QuotedText, PrintsOneLineThatReadsBackToTheSameBytes) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The NUL case passes length 14 because the literal holds a zero byte that a plain C-string
    // constructor would stop at. Control bytes and DEL are printed as \x with two hex digits,
    // while the bytes of the last case are printed unchanged.
    const std::vector<Case> cases{
        {"Total Big Pads: 0", R"("Total Big Pads: 0")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\stats)", R"("C:\\stats")"},
        {"two\nlines\r\n\tindented", R"("two\nlines\r\n\tindented")"},
        {std::string("nul\0bell\a del\x7f", 14), R"("nul\x00bell\x07 del\x7f")"},
        {"caf\xC3\xA9 # \xE2\x9C\x93", "\"caf\xC3\xA9 # \xE2\x9C\x93\""},  // UTF-8 as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotedText(c.text), c.quoted);
        const std::string input = c.quoted + " after";
        std::string_view rest;
        std::string problem;
        EXPECT_EQ(readQuotedText(input, rest, problem), c.text) << problem;
        EXPECT_EQ(rest, " after");
    }

    // Every byte value, in one text.
    std::string everyByte;
    // All 256 byte values in order. The check that the printed form holds no raw line feed means
    // every line-breaking byte is escaped, so the form stays on one line.
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    const std::string quoted = quotedText(everyByte);
    EXPECT_EQ(quoted.find('\n'), std::string::npos);
    std::string_view rest;
    std::string problem;
    EXPECT_EQ(readQuotedText(quoted, rest, problem), everyByte) << problem;
    // rest is empty here because the input ends at the closing quote.
    EXPECT_EQ(rest, "");
}

TEST(QuotedText, ReadingRefusesWhatIsNotAWholeQuotedText) {
    struct Case {
        std::string input;
        std::string problem;
    };
    // A backslash before the last quote, a trailing lone backslash and a \x cut off at the end all
    // count as no closing quote, not as a bad escape.
    const std::vector<Case> cases{
        {"Win", "a quoted text must start with \""},
        {"", "a quoted text must start with \""},
        {R"("Win)", "a quoted text has no closing \""},
        {R"("Win\")", "a quoted text has no closing \""},
        {R"("Win\)", "a quoted text has no closing \""},
        {R"("a\x)", "a quoted text has no closing \""},
    };
    for (const Case& c : cases) {
        // rest starts as a marker, so the check below proves that a refused read leaves the
        // caller's rest unchanged.
        std::string_view rest = "untouched";
        std::string problem;
        EXPECT_EQ(readQuotedText(c.input, rest, problem), std::nullopt) << c.input;
        EXPECT_EQ(problem, c.problem) << c.input;
        EXPECT_EQ(rest, "untouched");
    }
}

// A backslash before anything but a known escape, or a \x not followed by two hex digits, is kept
// as a literal backslash: "a\x4" reads back as a, backslash, x, 4. The printer doubles the
// backslash in C:\stats, but the reader also takes a single one.
TEST(QuotedText, ABackslashBeforeAnythingElseStandsForItself) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"("C:\stats")", R"(C:\stats)"},
        {R"("a\x4")", R"(a\x4)"},
        {R"("a\xg0")", R"(a\xg0)"},
        {R"("\x4A\x4b")", "JK"},  // upper-case digits read as well
    };
    for (const auto& [input, text] : cases) {
        std::string_view rest;
        std::string problem;
        EXPECT_EQ(readQuotedText(input, rest, problem), text) << input << problem;
    }
}

TEST(QuotedText, ACommentStartsAtTheFirstHashOutsideQuotes) {
    struct Case {
        std::string line;
        std::size_t start;
    };
    // Offsets count from zero: in `stat Win # won` the hash is at 9. In `stat "A # B" # c` the
    // quoted hash is skipped and the later one, at 13, is returned. A quote in the middle of a
    // word also opens a span, and an unclosed quote hides every later hash, giving npos.
    const std::vector<Case> cases{
        {"stat Win # won", 9},
        {"# all comment", 0},
        {"stat Win", std::string::npos},
        {R"(stat "A # B" # c)", 13},
        {R"(stat "A # B")", std::string::npos},
        {R"(stat "say \"#1\"" # c)", 18},  // an escaped quote does not close the text
        {R"(stat "back\\" # c)", 14},      // an escaped backslash does not escape the quote
        {R"(stat "open # never closed)", std::string::npos},
        {R"(fire a"b # c" # d)", 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commentStart(c.line), c.start) << c.line;
    }
}

}  // namespace
