#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "stats/stats_format.h"

namespace {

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
    const GameHistory history = {GameRecord{7, 3, 512.3456, 'W'}, GameRecord{12, 0, 48.25, 'L'}};
    EXPECT_EQ(formatStatsRecords(history), "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\nL\r\n");
    EXPECT_EQ(formatStatsRecords({}), "");
}

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<GameRecord> expected;
};

class StatsReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StatsReaderTest, ReadsCompleteRecordsAndStopsAtTheFirstBadValue) {
    GameHistory history = {GameRecord{1, 1, 1.0, 'W'}};  // the reader appends, it never clears
    parseStatsRecords(GetParam().text, history);
    std::vector<GameRecord> expected = {GameRecord{1, 1, 1.0, 'W'}};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(std::vector<GameRecord>(history.begin(), history.end()), expected);
}

const GameRecord kFirst{7, 3, 512.346, 'W'};
const GameRecord kSecond{12, 0, 48.25, 'L'};

INSTANTIATE_TEST_SUITE_P(
    Files, StatsReaderTest,
    ::testing::Values(
        ReadCase{"Empty", "", {}},
        ReadCase{"AsWritten", "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\nL\r\n", {kFirst, kSecond}},
        ReadCase{"LfOnly", "512.346\n3\n7\nW\n48.25\n0\n12\nL\n", {kFirst, kSecond}},
        ReadCase{"OneLineWithSpaces", "512.346 3 7 W\t48.25 0 12 L", {kFirst, kSecond}},
        ReadCase{"LastRecordWithoutResult", "512.346\r\n3\r\n7\r\nW\r\n48.25\r\n0\r\n12\r\n", {kFirst}},
        ReadCase{"ThirdBoostNotANumber", "1\n1\n1\nW\n2\n2\n2\nL\nlots\n3\n3\nW\n",
                 {GameRecord{1, 1, 1.0, 'W'}, GameRecord{2, 2, 2.0, 'L'}}},
        ReadCase{"WordWinStopsAfterItsW", "5\n1\n2\nWin\n6\n1\n2\nL\n", {GameRecord{2, 1, 5.0, 'W'}}},
        ReadCase{"OtherLetterKept", "5\n1\n2\nX\n", {GameRecord{2, 1, 5.0, 'X'}}},
        ReadCase{"SignsAndExponents", "+1.5e2 -3 +4 L -2.5E-1 0 0 W",
                 {GameRecord{4, -3, 150.0, 'L'}, GameRecord{0, 0, -0.25, 'W'}}},
        ReadCase{"NumberEndsWhereItsFormEnds", "1e5x 2 3 L", {}},
        ReadCase{"DanglingExponentIsNotPartOfTheNumber", "7e 2 3 L", {}},
        ReadCase{"FractionOnly", ".5 1 1 W 5. 2 2 L", {GameRecord{1, 1, 0.5, 'W'}, GameRecord{2, 2, 5.0, 'L'}}},
        ReadCase{"IntegerOutOfRange", "1 2147483648 0 W", {}},
        ReadCase{"LargestIntegers", "1 2147483647 -2147483648 W", {GameRecord{-2147483647 - 1, 2147483647, 1.0, 'W'}}},
        ReadCase{"NoInfinityOrNan", "inf 1 1 W", {}},
        ReadCase{"HugeFloatFails", "1e999 1 1 W", {}},
        ReadCase{"DecimalCommaIsNotAFullStop", "48,25 0 12 L", {}},
        ReadCase{"IntegerStopsAtAFullStop", "1 2.5 3 W", {}},
        ReadCase{"FortyRecordsAllKept", [] {
                     std::string text;
                     for (int i = 0; i < 40; ++i) text += "1\r\n2\r\n3\r\nW\r\n";
                     return text;
                 }(),
                 std::vector<GameRecord>(40, GameRecord{3, 2, 1.0, 'W'})}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(StatsFormatTest, SixDigitsSurviveASaveAndARead) {
    GameHistory read;
    parseStatsRecords(formatStatsRecords({GameRecord{0, 0, 33.333333, 'W'}}), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].boostUsed, 33.3333);
}

// The user's locale must change neither the writer nor the reader.
TEST(StatsFormatTest, ACommaLocaleStillUsesFullStops) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup makes it)";
    }
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string written = formatStatsRecords({GameRecord{12, 0, 48.25, 'L'}, GameRecord{1, 2, 1234567.0, 'W'}});
    GameHistory read;
    parseStatsRecords("48.25 0 12 L", read);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(written, "48.25\r\n0\r\n12\r\nL\r\n1.23457e+06\r\n2\r\n1\r\nW\r\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].boostUsed, 48.25);
}

}  // namespace
