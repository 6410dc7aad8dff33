/*
 * Checks the statistics text format in both directions. formatBoostUsed and formatStatsRecords
 * turn game records into text, while parseStatsRecords and the chunk-fed StatsReader turn text
 * back into records. Each ReadCase runs through both readers: once through parseStatsRecords onto
 * a history that already holds one record, and once through readInChunks at several chunk sizes.
 * Both must agree on the records and on whether every byte was read whole. Further tests cover the
 * cap on kept games, a save-then-read round trip and a comma-decimal locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "stats/stats_format.h"
#include "stats/stats_reader.h"

namespace {

// A boost value and the exact text formatBoostUsed must turn it into.
struct FloatCase {
    double value;
    const char* text;
};

class BoostUsedFormTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(BoostUsedFormTest, SixSignificantDigitsGeneralNotation) {
    EXPECT_EQ(formatBoostUsed(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, BoostUsedFormTest,
                         ::testing::Values(FloatCase{0.0, "0"}, FloatCase{250.0, "250"}, FloatCase{48.25, "48.25"},
                                           FloatCase{33.333333, "33.3333"}, FloatCase{512.3456, "512.346"},
                                           FloatCase{1234567.0, "1.23457e+06"}, FloatCase{0.00001234, "1.234e-05"},
                                           FloatCase{0.0001, "0.0001"}, FloatCase{999999.0, "999999"},
                                           FloatCase{9999995.0, "1e+07"}, FloatCase{-3.5, "-3.5"},
                                           FloatCase{1e100, "1e+100"}));

TEST(StatsFormatTest, WritesFourCrLfLinesPerGameOldestFirst) {
    // The fields are written in a different order from the one they are built in: boost (third
    // field) first, then the second field, then the first, then the letter. So {7, 3, 512.3456,
    // 'W'} writes "512.346", "3", "7", "W".
    const GameHistory history = {GameRecord{7, 3, 512.3456, 'W'}, GameRecord{12, 0, 48.25, 'L'}};
    EXPECT_EQ(formatStatsRecords(history), "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\nL\r\n");
    // An empty history writes no bytes at all, not even a line end.
    EXPECT_EQ(formatStatsRecords({}), "");
}

// One text to read, the records it must yield in order, and whether it was read whole.
struct ReadCase {
    const char* name;
    std::string text;
    std::vector<GameRecord> expected;
    bool whole;  // every byte went into complete records, white space aside
};

// Parses into a copy of `history` and returns the result as a vector for comparison. A non-empty
// starting history shows whether parsing appends or replaces.
std::vector<GameRecord> read(const std::string& text, GameHistory history = {}) {
    parseStatsRecords(text, history);
    return std::vector<GameRecord>(history.begin(), history.end());
}

// The text fed to a StatsReader in chunks of `size` bytes.
StatsReader readInChunks(std::string_view text, std::size_t size) {
    StatsReader reader;
    bool going = true;
    // A false return from feed ends the loop, and finish is then skipped. The last chunk may be
    // shorter than `size` because substr clamps it.
    for (std::size_t at = 0; going && at < text.size(); at += size) going = reader.feed(text.substr(at, size));
    if (going) reader.finish();
    return reader;
}

class StatsReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StatsReaderTest, ReadsCompleteRecordsAndStopsAtTheFirstBadValue) {
    // The reader appends; it never clears.
    std::vector<GameRecord> expected = {GameRecord{1, 1, 1.0, 'W'}};
    // The case's own records must follow the record that was already held.
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(read(GetParam().text, {GameRecord{1, 1, 1.0, 'W'}}), expected);
    // A chunk size larger than the text feeds it in a single call, so readWhole is checked with no
    // split at all.
    EXPECT_EQ(readInChunks(GetParam().text, GetParam().text.size() + 1).readWhole(), GetParam().whole);
}

// Values, marks and line ends split anywhere between chunks read the same.
TEST_P(StatsReaderTest, ChunksOfAnySizeReadTheSame) {
    const std::string& text = GetParam().text;
    // Sizes 1 and 2 cut through every value and every two-byte CRLF; 64 leaves short texts in one
    // chunk.
    for (const std::size_t size : {1, 2, 3, 5, 7, 13, 64}) {
        const StatsReader reader = readInChunks(text, size);
        GameHistory history;
        // The history starts empty here, so only the case's own records are expected.
        reader.appendNewestTo(history);
        EXPECT_EQ(std::vector<GameRecord>(history.begin(), history.end()), GetParam().expected) << size;
        EXPECT_EQ(reader.readWhole(), GetParam().whole) << size;
    }
}

// "512.346" as written reads back as 512.346, not the 512.3456 that was formatted, because only
// six digits are stored.
const GameRecord kFirst{7, 3, 512.346, 'W'};
const GameRecord kSecond{12, 0, 48.25, 'L'};

std::string digits(std::size_t count, char digit) {
    return std::string(count, digit);
}

// Text values come in the order boost, second field, first field, result, so "5 1 2 W" reads as
// GameRecord{2, 1, 5.0, 'W'}. A bad value ends reading with whole false and keeps the complete
// records before it. The last lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, StatsReaderTest,
    ::testing::Values(
        ReadCase{"Empty", "", {}, true},
        ReadCase{"AsWritten", "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\nL\r\n", {kFirst, kSecond}, true},
        ReadCase{"LfOnly", "512.346\n3\n7\nW\n48.25\n0\n12\nL\n", {kFirst, kSecond}, true},
        ReadCase{"OneLineWithSpaces", "512.346 3 7 W\t48.25 0 12 L", {kFirst, kSecond}, true},
        ReadCase{"WhiteSpaceAtTheEnd", "512.346 3 7 W \r\n\t\v\f\r\n", {kFirst}, true},
        ReadCase{"LastRecordWithoutResult", "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\n", {kFirst}, false},
        ReadCase{"LastRecordCutInItsBoost", "512.346\r\n3\r\n7\r\nW\r\n48.2", {kFirst}, false},
        ReadCase{"ThirdBoostNotANumber", "1\n1\n1\nW\n2\n2\n2\nL\nlots\n3\n3\nW\n",
                 {GameRecord{1, 1, 1.0, 'W'}, GameRecord{2, 2, 2.0, 'L'}}, false},
        ReadCase{"WordWinStopsAfterItsW", "5\n1\n2\nWin\n6\n1\n2\nL\n", {GameRecord{2, 1, 5.0, 'W'}}, false},
        ReadCase{"OtherLetterKept", "5\n1\n2\nX\n", {GameRecord{2, 1, 5.0, 'X'}}, true},
        ReadCase{"SignsAndExponents", "+1.5e2 -3 +4 L -2.5E-1 0 0 W",
                 {GameRecord{4, -3, 150.0, 'L'}, GameRecord{0, 0, -0.25, 'W'}}, true},
        ReadCase{"NumberEndsWhereItsFormEnds", "1e5x 2 3 L", {}, false},
        ReadCase{"DanglingExponentIsNotPartOfTheNumber", "7e 2 3 L", {}, false},
        ReadCase{"DanglingSignedExponent", "7e+ 2 3 L", {}, false},
        ReadCase{"FractionOnly", ".5 1 1 W 5. 2 2 L", {GameRecord{1, 1, 0.5, 'W'}, GameRecord{2, 2, 5.0, 'L'}}, true},
        ReadCase{"FullStopAlone", ". 1 1 W", {}, false},
        ReadCase{"SignAlone", "- 1 1 W", {}, false},
        ReadCase{"IntegerOutOfRange", "1 2147483648 0 W", {}, false},
        ReadCase{"LargestIntegers", "1 2147483647 -2147483648 W", {GameRecord{-2147483647 - 1, 2147483647, 1.0, 'W'}}, true},
        ReadCase{"LeadingZerosOfAnyLength", digits(5000, '0') + "3 " + digits(5000, '0') + "2 -" + digits(5000, '0') + "1 W",
                 {GameRecord{-1, 2, 3.0, 'W'}}, true},
        ReadCase{"NoInfinityOrNan", "inf 1 1 W", {}, false},
        ReadCase{"HugeFloatFails", "1e999 1 1 W", {}, false},
        ReadCase{"TinyFloatFails", "1e-999 1 1 W", {}, false},
        ReadCase{"ZeroWithAHugeExponent", "0.000e99999999999999999999 1 1 W", {GameRecord{1, 1, 0.0, 'W'}}, true},
        ReadCase{"ThousandsOfDigitsFail", digits(3000, '9') + " 1 1 W", {}, false},
        // Far more digits than kept, yet the value they make is in range.
        ReadCase{"ThousandsOfDigitsScaledBack", "0." + digits(3000, '0') + digits(3000, '7') + "e3003 1 1 W",
                 {GameRecord{1, 1, 777.7777777777778, 'W'}}, true},
        // Halfway between 1 and the next double: rounds to even, unless a
        // nonzero digit follows, however far back.
        ReadCase{"HalfwayRoundsToEven", "1.00000000000000011102230246251565404236316680908203125" + digits(2000, '0') + " 1 1 W",
                 {GameRecord{1, 1, 1.0, 'W'}}, true},
        ReadCase{"AboveHalfwayRoundsUp",
                 "1.00000000000000011102230246251565404236316680908203125" + digits(2000, '0') + "1 1 1 W",
                 {GameRecord{1, 1, 1.0000000000000002, 'W'}}, true},
        ReadCase{"DecimalCommaIsNotAFullStop", "48,25 0 12 L", {}, false},
        ReadCase{"IntegerStopsAtAFullStop", "1 2.5 3 W", {}, false},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "512.346\r\n3\r\n7\r\nW\r\n", {kFirst}, true},
        ReadCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, true},
        ReadCase{"ByteOrderMarkOnlyAtTheStart", "5 1 2 W \xEF\xBB\xBF" "6 1 2 L", {GameRecord{2, 1, 5.0, 'W'}}, false},
        ReadCase{"BrokenByteOrderMark", "\xEF\xBB" "5 1 2 W", {}, false},
        ReadCase{"FortyRecordsKeepTheNewest25", [] {
                     std::string text;
                     // Forty records with boosts 0 to 39, each ending in CRLF.
                     for (int i = 0; i < 40; ++i) text += std::to_string(i) + "\r\n2\r\n3\r\nW\r\n";
                     return text;
                 }(),
                 [] {
                     std::vector<GameRecord> newest;
                     // Only boosts 15 to 39 are expected: the 15 oldest of the 40 are dropped.
                     for (int i = 15; i < 40; ++i) newest.push_back(GameRecord{3, 2, double(i), 'W'});
                     return newest;
                 }(),
                 true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(StatsReader, CountsEveryRecordButKeepsTheNewest) {
    std::string text;
    // About seven bytes per record, so the 4096-byte chunks cut records at their edges.
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + " 1 2 L\n";
    const StatsReader reader = readInChunks(text, 4096);
    // recordsRead counts all 1000 records even though only kMaxHistory are kept. The front boost
    // of 975 shows that those kept are the last 25 read.
    EXPECT_EQ(reader.recordsRead(), 1000u);
    GameHistory history;
    reader.appendNewestTo(history);
    ASSERT_EQ(history.size(), kMaxHistory);
    EXPECT_EQ(history.front().boostUsed, 975.0);
    EXPECT_EQ(history.back().boostUsed, 999.0);
}

TEST(StatsFormatTest, SixDigitsSurviveASaveAndARead) {
    GameHistory read;
    // 33.333333 is saved as "33.3333" and reads back as exactly 33.3333: six digits survive and
    // the rest is lost.
    parseStatsRecords(formatStatsRecords({GameRecord{0, 0, 33.333333, 'W'}}), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].boostUsed, 33.3333);
}

// The user's locale must change neither the writer nor the reader.
TEST(StatsFormatTest, ACommaLocaleStillUsesFullStops) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale with a null name only queries. Its result is copied because the next setlocale
    // call may overwrite the returned string.
    const std::string saved = previous ? previous : "C";
    // The test is skipped, not failed, on machines where the locale cannot be set.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup makes it)";
    }
    // Both the C locale and the C++ global locale are switched, so a formatter or reader that
    // consults either one sees commas.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string written = formatStatsRecords({GameRecord{12, 0, 48.25, 'L'}, GameRecord{1, 2, 1234567.0, 'W'}});
    GameHistory read;
    parseStatsRecords("48.25 0 12 L", read);
    // Both locales are restored before any check, so a failing ASSERT below cannot leave the comma
    // locale behind for later tests.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());

    // The full stop must stay in "48.25" and "1.23457e+06" even though the locale's decimal mark
    // is a comma.
    EXPECT_EQ(written, "48.25\r\n0\r\n12\r\nL\r\n1.23457e+06\r\n2\r\n1\r\nW\r\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].boostUsed, 48.25);
}

}  // namespace
