/*
 * Tests the plug-in's game history. refreshAverages averages the newest gamesToTrack records over
 * all games, over wins ('W') and over losses ('L'), and sets the win and loss counts. appendGame
 * keeps at most the newest 25 records. The parameterised cases fill gameHistory directly and
 * compare all five results. The fixture tests drive appendGame and changes of gamesToTrack on the
 * plugin that PluginFixture supplies.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/plugin_fixture.h"

namespace {

// The arguments come in a different order from GameRecord's fields: game(boost, big, small,
// result) builds GameRecord{small, big, boost, result}.
GameRecord game(double boost, int big, int small, char result) {
    return GameRecord{small, big, boost, result};
}

// The expected averages carry result '\0', and a case with no games of a kind expects an all-zero
// record.
struct AveragesCase {
    const char* name;
    std::vector<GameRecord> history;  // oldest first
    int gamesToTrack;
    GameRecord overall;
    GameRecord wins;
    GameRecord losses;
    int winCount;
    int lossCount;
};

class HistoryTest : public PluginFixture, public ::testing::WithParamInterface<AveragesCase> {};

TEST_P(HistoryTest, RefreshAveragesOverTheNewestTrackedGames) {
    const AveragesCase& c = GetParam();
    // History is assigned directly, so these cases are not bound by appendGame's cut to 25.
    plugin->gameHistory.assign(c.history.begin(), c.history.end());
    plugin->gamesToTrack = c.gamesToTrack;
    plugin->refreshAverages();

    EXPECT_EQ(plugin->overallAverages, c.overall);
    EXPECT_EQ(plugin->winAverages, c.wins);
    EXPECT_EQ(plugin->lossAverages, c.losses);
    EXPECT_EQ(plugin->winCount, c.winCount);
    EXPECT_EQ(plugin->lossCount, c.lossCount);
    EXPECT_EQ(plugin->gameHistory.size(), c.history.size()) << "averaging never changes the history";
}

std::vector<GameRecord> numbered(int count) {
    // Game i (from 1, oldest first): i big pads, 2i small pads, 10i boost; odd games won.
    std::vector<GameRecord> games;
    // For example, numbered(3) gives games with big pads 1, 2, 3, small pads 2, 4, 6 and boost 10,
    // 20, 30, with results W, L, W.
    for (int i = 1; i <= count; ++i) games.push_back(game(10.0 * i, i, 2 * i, i % 2 ? 'W' : 'L'));
    return games;
}

// In FewerGamesThanTrackedUsesAll, small pads 1, 2, 6 sum to 9 and average 3. The losses' big pads
// 4 and 5 give 4.5, truncated to 4. In TenTracked, games 16..25 average 20.5 big pads, truncated
// to 20. The wins, the odd games 17..25, average 21. In LargeCountsDoNotOverflow the two big-pad
// counts sum to 4e9, beyond a 32-bit int, yet the average must come out as 2e9 exactly.
const AveragesCase kCases[] = {
    {"EmptyHistoryGivesZeros", {}, 5, {}, {}, {}, 0, 0},
    {"FewerGamesThanTrackedUsesAll",
     {game(10.0, 3, 1, 'W'), game(15.0, 4, 2, 'L'), game(20.0, 5, 6, 'L')},
     5,
     game(15.0, 4, 3, '\0'),
     game(10.0, 3, 1, '\0'),
     game(17.5, 4, 4, '\0'),
     1,
     2},
    {"IntegerAveragesTruncate",
     {game(10.0, 3, 7, 'W'), game(15.0, 4, 0, 'W')},
     5,
     game(12.5, 3, 3, '\0'),
     game(12.5, 3, 3, '\0'),
     {},
     2,
     0},
    // Newest five of 25: games 21..25 -> big 23, small 46, boost 230; wins 21, 23, 25; losses 22, 24.
    {"OnlyTheNewestCount", numbered(25), 5, game(230.0, 23, 46, '\0'), game(230.0, 23, 46, '\0'),
     game(230.0, 23, 46, '\0'), 3, 2},
    // Newest ten: games 16..25.
    {"TenTracked", numbered(25), 10, game(205.0, 20, 41, '\0'), game(210.0, 21, 42, '\0'), game(200.0, 20, 40, '\0'),
     5, 5},
    {"NoWinsGivesZeroWinAverages",
     {game(30.0, 1, 2, 'L'), game(50.0, 3, 4, 'L')},
     5,
     game(40.0, 2, 3, '\0'),
     {},
     game(40.0, 2, 3, '\0'),
     0,
     2},
    {"OtherResultsCountOnlyOverall",
     {game(30.0, 2, 2, 'X'), game(60.0, 4, 4, 'W')},
     5,
     game(45.0, 3, 3, '\0'),
     game(60.0, 4, 4, '\0'),
     {},
     1,
     0},
    {"LargeCountsDoNotOverflow",
     {game(0.0, 2'000'000'000, -2'000'000'000, 'W'), game(0.0, 2'000'000'000, -2'000'000'000, 'W')},
     5,
     game(0.0, 2'000'000'000, -2'000'000'000, '\0'),
     game(0.0, 2'000'000'000, -2'000'000'000, '\0'),
     {},
     2,
     0},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryTest, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// With no games, refreshing leaves counts that were already set untouched, here 7 and 9, rather
// than zeroing them.
TEST_F(PluginFixture, EmptyHistoryLeavesCountsAlone) {
    plugin->winCount = 7;
    plugin->lossCount = 9;
    plugin->refreshAverages();
    EXPECT_EQ(plugin->winCount, 7);
    EXPECT_EQ(plugin->lossCount, 9);
}

TEST_F(PluginFixture, AppendKeepsTheNewest25) {
    // Games 0..24 fill the history. The 26th append drops game 0, so the oldest left has bigPads
    // 1.
    for (int i = 0; i < 25; ++i) plugin->appendGame(game(i, i, i, 'L'));
    plugin->appendGame(game(99.0, 99, 99, 'W'));
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    EXPECT_EQ(plugin->gameHistory.front().bigPads, 1) << "the oldest game was dropped";
    EXPECT_EQ(plugin->gameHistory.back(), game(99.0, 99, 99, 'W'));
}

TEST_F(PluginFixture, AppendCutsAnOverlongHistoryTo25) {
    // Thirty games are pushed past appendGame. One append then leaves 25, dropping games 0..5, so
    // index 23 holds game 29 and index 24 the new game.
    for (int i = 0; i < 30; ++i) plugin->gameHistory.push_back(game(i, i, i, 'L'));
    plugin->appendGame(game(99.0, 99, 99, 'W'));
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    EXPECT_EQ(plugin->gameHistory.front().bigPads, 6) << "the six oldest were dropped";
    EXPECT_EQ(plugin->gameHistory[23].bigPads, 29);
}

// Switching gamesToTrack from the first value to 10 and back recomputes from the same 25 games
// each time, so the first averages come back unchanged.
TEST_F(PluginFixture, TrackingMoreAndFewerGamesLosesNothing) {
    for (const GameRecord& g : numbered(25)) plugin->appendGame(g);
    plugin->refreshAverages();
    const GameRecord newestFive = plugin->overallAverages;
    plugin->gamesToTrack = 10;
    plugin->refreshAverages();
    EXPECT_EQ(plugin->overallAverages, game(205.0, 20, 41, '\0'));
    plugin->gamesToTrack = 5;
    plugin->refreshAverages();
    EXPECT_EQ(plugin->overallAverages, newestFive);
    EXPECT_EQ(plugin->gameHistory.size(), 25u);
}

}  // namespace
