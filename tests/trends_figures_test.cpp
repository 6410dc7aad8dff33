// The figures Quellix Trends works out for a match, checked against values
// computed by hand, through the built library in velmora-sim's player. The
// player fires 120 vehicle-input events a second of `wait`, each at its exact
// time on the virtual clock, which starts at 2026-01-01T00:00:00Z.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/trends_runner.h"

namespace {

struct MatchCase {
    const char* name;
    const char* scenario;
    std::optional<std::string> row;  // the file's one row; nullopt: no file at all
};

const MatchCase kMatches[] = {
    // Tank 100 at t0; a 1 s burst at rate 0.5 drains 50; then 2 s at 50.
    // Full only until the first sample after the burst began: 1/120 s of 3 s.
    // Tank-time: the burst's samples average 100 - 50 x 119/240 = 75.2083 over
    // 1 s, then 50 x 2 = 100: 175.2083 / 3 s = 58.403.
    {"BurstOfKnownLengthAtKnownRate",
     "clock 2026-03-01T20:04:57Z\nmode online\nmatch-start\ntank 100\nrate 0.5\ninput\n"
     "boost on\nwait 1\nboost off\nwait 2\nmatch-end\n",
     "2026-03-01T20:05:00Z,online,L,3.000,50.000,1000.000,0.000,0.000,0.000,0.278,58.403,0,0"},

    // 90 + big pad = 100: gain 10, overfill 90. A 0.05 s burst at rate 1 uses 5.
    // 95 + small pad = 100: gain 5, overfill 7. Another car's pad: not ours.
    // Full: a sample reading 100 before each interval: 119 + 1 + 119 of the
    // 246 ticks of 1/120 s. Tank-time: 99.9167 + 4.8958 + 99.9583 = 204.7708
    // over 2.05 s = 99.888. 5 used over 2.05 s = 146.341 a minute.
    {"PadsIntoANearlyFullTankOverfill",
     "mode online\nmatch-start\ntank 90\nrate 1\ninput\npickup big\nwait 1\n"
     "boost on\nwait 0.05\nboost off\npickup small\npickup big by-other\nwait 1\nmatch-end\n",
     "2026-01-01T00:00:02Z,online,L,2.050,5.000,146.341,15.000,97.000,0.000,97.154,99.888,1,1"},

    {"AllEmptyTank",
     "mode online\nmatch-start\ntank 0\nrate 1\ninput\nboost on\nwait 2\nboost off\nmatch-end\n",
     "2026-01-01T00:00:02Z,online,L,2.000,0.000,0.000,0.000,0.000,100.000,0.000,0.000,0,0"},

    // Freeplay counts as an online game does.
    {"FreeplayCounts",
     "mode freeplay\nmatch-start\ntank 100\nrate 0.5\ninput\nboost on\nwait 1\nboost off\nwait 2\nmatch-end\n",
     "2026-01-01T00:00:03Z,freeplay,L,3.000,50.000,1000.000,0.000,0.000,0.000,0.278,58.403,0,0"},

    // Offline games are not tracked: a row of zeros.
    {"OfflineGivesARowOfZeros",
     "mode offline\nmatch-start\ntank 100\nrate 0.5\ninput\nboost on\nwait 1\nboost off\npickup small\nwait 2\n"
     "match-end\n",
     "2026-01-01T00:00:03Z,offline,L,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0,0"},

    // Only the exact "Win" during the match; one after its end changes nothing.
    {"WinDuringTheMatch",
     "mode online\nmatch-start\ntank 40\ninput\nwait 1\nstat Winner\nstat win\nstat Win\nmatch-end\nstat Win\n",
     "2026-01-01T00:00:01Z,online,W,1.000,0.000,0.000,0.000,0.000,0.000,0.000,40.000,0,0"},
    {"WinBeforeTheMatchDoesNotCount",
     "mode online\nstat Win\nmatch-start\ntank 40\ninput\nwait 1\nmatch-end\n",
     "2026-01-01T00:00:01Z,online,L,1.000,0.000,0.000,0.000,0.000,0.000,0.000,40.000,0,0"},

    // Every figure over no play time is 0.
    {"NoPlayTime", "mode online\nmatch-start\ninput\nmatch-end\n",
     "2026-01-01T00:00:00Z,online,L,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0,0"},

    // A second match start drops what the first had counted.
    {"MatchStartAgainRestarts",
     "mode online\nmatch-start\ntank 20\ninput\nwait 1\nstat Win\nmatch-start\ntank 60\ninput\nwait 2\nmatch-end\n",
     "2026-01-01T00:00:03Z,online,L,2.000,0.000,0.000,0.000,0.000,0.000,0.000,60.000,0,0"},

    // Time that was not sampled is not play: a clock set forward by 10 s or
    // back by 5 s, and a second without a car (its first sample back starts
    // anew). 1 + 1 + 119/120 s.
    {"UnsampledTimeIsNotPlay",
     "mode online\nmatch-start\ntank 50\ninput\nwait 1\nclock +10\ninput\nclock -5\ninput\nwait 1\n"
     "car absent\nwait 1\ncar present\nwait 1\nmatch-end\n",
     "2026-01-01T00:00:09Z,online,L,2.992,0.000,0.000,0.000,0.000,0.000,0.000,50.000,0,0"},

    // No row for a match the plug-in did not see start.
    {"MatchEndWithoutMatchStart", "mode online\ntank 50\ninput\nwait 1\nmatch-end\n", std::nullopt},
    {"LoadedInMidMatch",
     "mode online\nmatch-start\ntank 50\nwait 1\nunload\nload\nwait 1\nstat Win\nmatch-end\n", std::nullopt},
    // Nothing is saved at unload: the match in progress is dropped.
    {"UnloadedInMidMatch", "mode online\nmatch-start\ntank 50\ninput\nwait 1\nunload\n", std::nullopt},
};

class MatchFiguresTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchFiguresTest, RowAsComputedByHand) {
    const MatchCase& c = GetParam();
    TempDir dir;
    const TrendsPlay played = playTrends(dir, c.scenario);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    if (!c.row) {
        EXPECT_FALSE(played.csv.has_value()) << *played.csv;
        return;
    }
    ASSERT_TRUE(played.csv.has_value());
    EXPECT_EQ(*played.csv, kTrendsHeader + *c.row + "\n");
}

INSTANTIATE_TEST_SUITE_P(Matches, MatchFiguresTest, ::testing::ValuesIn(kMatches),
                         [](const ::testing::TestParamInfo<MatchCase>& p) { return std::string(p.param.name); });

}  // namespace
