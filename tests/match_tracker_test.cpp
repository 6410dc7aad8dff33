/*
 * Drives the plug-in through the fixture's event helpers (match start and end, countdown, stat,
 * input tick, pad pickup) and checks the current game record, the boost sample and the console
 * lines that result. The input tick samples the tank into lastBoostAmount, and a pickup is judged
 * against that sample, so most pad tests call input() before pickup(). A finished game stays in
 * currentGame until the next start, while its committed copy goes to gameHistory at match end.
 */
#include <gtest/gtest.h>

#include "support/plugin_fixture.h"

using Velmora::Host::GameMode;

namespace {

using MatchTrackerTest = PluginFixture;

// Start zeroes the record, the tank sample and the burst figure, but leaves boostStartTicks and
// activationArmed exactly as they were, so those two must be put at rest elsewhere.
TEST_F(MatchTrackerTest, GameStartResetsTheGameAndLogs) {
    plugin->currentGame = GameRecord{4, 5, 60.0, 'W'};
    plugin->lastBoostAmount = 50.0f;
    plugin->lastBurstBoostUsed = 12.0;
    plugin->boostStartTicks = 1234;
    plugin->activationArmed = true;
    matchStart();
    EXPECT_EQ(plugin->currentGame, (GameRecord{0, 0, 0.0, ' '}));
    EXPECT_EQ(plugin->lastBoostAmount, 0.0f);
    EXPECT_EQ(plugin->lastBurstBoostUsed, 0.0);
    EXPECT_FALSE(plugin->notBoosting) << "the countdown, not the start, puts the timing at rest";
    EXPECT_EQ(plugin->boostStartTicks, 1234);
    EXPECT_TRUE(plugin->activationArmed);
    EXPECT_EQ(console(), std::vector<std::string>{"Match Has Started"});
}

// One stat event name and whether it should mark the game won.
struct StatCase {
    const char* name;
    bool won;
};

class WinDetectionTest : public PluginFixture, public ::testing::WithParamInterface<StatCase> {};

TEST_P(WinDetectionTest, OnlyTheExactNameWinMarksTheGame) {
    matchStart();
    // Match start logs its own line; clearing here leaves only what the stat prints.
    host.console.clear();
    stat(GetParam().name);
    EXPECT_EQ(plugin->currentGame.result, GetParam().won ? 'W' : ' ');
    EXPECT_EQ(console(), GetParam().won ? std::vector<std::string>{"YOU WON THE GAME!"} : std::vector<std::string>{});
}

// Only the exact, case-sensitive "Win" counts: other casings, longer or shorter names, an empty
// name and a leading space all leave the result at ' '.
INSTANTIATE_TEST_SUITE_P(Names, WinDetectionTest,
                         ::testing::Values(StatCase{"Win", true}, StatCase{"win", false}, StatCase{"WIN", false},
                                           StatCase{"Winner", false}, StatCase{"Wi", false}, StatCase{"Goal", false},
                                           StatCase{"", false}, StatCase{" Win", false}));

// Mode, the amount the pickup reports, whether it is the local car's, and the big and small counts
// expected afterwards.
struct PickupCase {
    const char* name;
    GameMode mode;
    float padAmount;
    bool local;
    int big;
    int small;
};

class PadPickupTest : public PluginFixture, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(PadPickupTest, CountsOnlyPadsThatRaisedTheLocalTank) {
    const PickupCase& c = GetParam();
    setMode(c.mode);
    // Tank at 20, sampled by the input tick below, so the pickup is compared against 20.
    setTank(20.0f);
    matchStart();
    input();  // the tank as the latest input tick saw it
    pickup(c.padAmount, c.local);
    EXPECT_EQ(plugin->currentGame.bigPads, c.big);
    EXPECT_EQ(plugin->currentGame.smallPads, c.small);
}

// The cases put the split between 12 (small) and 12.5 (big); another car's pickup counts nothing,
// and neither does a mode that is neither Online nor Freeplay.
INSTANTIATE_TEST_SUITE_P(
    Pads, PadPickupTest,
    ::testing::Values(PickupCase{"SmallOnline", GameMode::Online, 12.0f, true, 0, 1},
                      PickupCase{"JustOverSmall", GameMode::Online, 12.5f, true, 1, 0},
                      PickupCase{"BigOnline", GameMode::Online, 100.0f, true, 1, 0},
                      PickupCase{"TinyPad", GameMode::Online, 1.0f, true, 0, 1},
                      PickupCase{"BigInFreeplay", GameMode::Freeplay, 100.0f, true, 1, 0},
                      PickupCase{"AnotherCarsPickup", GameMode::Online, 100.0f, false, 0, 0},
                      PickupCase{"NeitherOnlineNorFreeplay", GameMode::Offline, 100.0f, true, 0, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The tank is already at 100, so the pickup cannot raise it and no pad is counted.
TEST_F(MatchTrackerTest, PickupWithAFullTankCountsNothing) {
    setMode(GameMode::Online);
    setTank(100.0f);
    matchStart();
    input();
    pickup(100.0f);
    EXPECT_EQ(plugin->currentGame.bigPads, 0);
}

// Without an input tick between them, both pickups are judged against the same sample of 10, so
// both count and the sample does not move.
TEST_F(MatchTrackerTest, PickupDoesNotMoveTheInputSample) {
    setMode(GameMode::Online);
    setTank(10.0f);
    matchStart();
    input();
    pickup(12.0f);
    pickup(12.0f);  // no input tick between: the tank is still above the sample
    EXPECT_EQ(plugin->currentGame.smallPads, 2);
    EXPECT_EQ(plugin->lastBoostAmount, 10.0f);
}

// No match start is needed for the input tick to sample; a missing boost component or a missing
// car reads as 0 rather than keeping 40.
TEST_F(MatchTrackerTest, NoCarOrNoBoostComponentReadsZero) {
    setMode(GameMode::Online);
    setTank(40.0f);
    input();
    EXPECT_EQ(plugin->lastBoostAmount, 40.0f);
    host.game.setBoostComponentPresent(false);
    input();
    EXPECT_EQ(plugin->lastBoostAmount, 0.0f);
    host.game.setBoostComponentPresent(true);
    host.game.setCarPresent(false);
    input();
    EXPECT_EQ(plugin->lastBoostAmount, 0.0f);
}

// After end and countdown the record still shows the one big pad and an 'L' (no win stat came),
// and only the next start clears it.
TEST_F(MatchTrackerTest, CountersKeepTheFinishedGameUntilTheNextStart) {
    setMode(GameMode::Online);
    setTank(0.0f);
    matchStart();
    input();
    pickup(100.0f);
    matchEnd();
    countdown();
    EXPECT_EQ(plugin->currentGame.bigPads, 1);
    EXPECT_EQ(plugin->currentGame.result, 'L');
    matchStart();
    EXPECT_EQ(plugin->currentGame.bigPads, 0);
}

// Match end commits an 'L' to history; a later "Win" still rewrites currentGame.result but not the
// committed copy.
TEST_F(MatchTrackerTest, WinAfterTheMatchEndDoesNotChangeTheCommittedGame) {
    matchStart();
    matchEnd();
    stat("Win");
    EXPECT_EQ(plugin->currentGame.result, 'W');
    ASSERT_EQ(plugin->gameHistory.size(), 1u);
    EXPECT_EQ(plugin->gameHistory.back().result, 'L');
}

}  // namespace
