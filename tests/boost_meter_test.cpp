/*
 * Drives the plug-in's boost meter through PluginFixture by feeding it activation events, a rate,
 * a tank level and clock steps. The tests then read the burst flags, the burst and game totals,
 * and the console lines. Each test starts in an online match with a tank of 50, past its
 * countdown, with the console cleared. A burst measures rate × seconds × 100, with 3 as its least
 * value. It opens and closes on the second event of each pair, and an empty tank, a countdown or a
 * match end also act on it.
 */
#include <gtest/gtest.h>

#include "support/plugin_fixture.h"

using Velmora::Host::GameMode;

namespace {

class BoostMeterTest : public PluginFixture {
protected:
    BoostMeterTest() {
        setMode(GameMode::Online);
        setTank(50.0f);
        matchStart();
        countdown();
        host.console.clear();
    }
    // The game raises two activation events for each change.
    void boostChange() {
        activation();
        activation();
    }
};

// 0.5 × 2 s × 100 = 100, and the same amount is added to the game's total.
TEST_F(BoostMeterTest, BurstCountsRateTimesSecondsTimes100) {
    setRate(0.5f);
    boostChange();
    advanceClock(2.0);
    boostChange();
    EXPECT_DOUBLE_EQ(plugin->lastBurstBoostUsed, 100.0);
    EXPECT_DOUBLE_EQ(plugin->currentGame.boostUsed, 100.0);
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_EQ(console(), (std::vector<std::string>{"Boosting.....", "Not Boosting/ Boosting has ended...."}));
}

// 0.3333 × 0.08 s × 100 ≈ 2.67, still below 3, so all three bursts count 3 and the game counts 9.
TEST_F(BoostMeterTest, ShortBurstsCountAtLeastThree) {
    for (double seconds : {0.0, 0.01, 0.08}) {
        setRate(0.3333f);
        boostChange();
        advanceClock(seconds);
        boostChange();
        EXPECT_EQ(plugin->lastBurstBoostUsed, 3.0) << seconds << " s";
    }
    EXPECT_EQ(plugin->currentGame.boostUsed, 9.0);
}

// The first event of a pair only arms. The second switches between boosting and not boosting and
// prints a line.
TEST_F(BoostMeterTest, ActivationEventsActInPairs) {
    activation();
    EXPECT_TRUE(plugin->activationArmed);
    EXPECT_TRUE(plugin->notBoosting);
    activation();
    EXPECT_FALSE(plugin->notBoosting);
    activation();
    EXPECT_FALSE(plugin->notBoosting);
    activation();
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_EQ(console(), (std::vector<std::string>{"Boosting.....", "Not Boosting/ Boosting has ended...."}));
}

// matchStart and countdown leave an unpaired event in place, so the pairing stays one event out of
// step.
TEST_F(BoostMeterTest, AnOddEventShiftsThePairingIntoTheNextGame) {
    activation();
    matchStart();
    countdown();
    activation();  // completes the pair begun in the last game
    EXPECT_FALSE(plugin->notBoosting);
}

struct IgnoredCase {
    const char* name;
    GameMode mode;
    bool car;
    bool component;
    bool canActivate;
};

class IgnoredActivationTest : public BoostMeterTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredActivationTest, LeavesEverythingAsItWas) {
    const IgnoredCase& c = GetParam();
    setMode(c.mode);
    host.game.setCarPresent(c.car);
    host.game.setBoostComponentPresent(c.component);
    host.game.boost().canActivate = c.canActivate;
    for (int i = 0; i < 3; ++i) activation();
    EXPECT_FALSE(plugin->activationArmed);
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_TRUE(console().empty());
}

// Each case breaks one condition: a mode other than online, no car, no boost component, or a boost
// that cannot activate. In each of them, no event arms, no burst starts and nothing is printed.
INSTANTIATE_TEST_SUITE_P(Conditions, IgnoredActivationTest,
                         ::testing::Values(IgnoredCase{"Freeplay", GameMode::Freeplay, true, true, true},
                                           IgnoredCase{"Offline", GameMode::Offline, true, true, true},
                                           IgnoredCase{"NoCar", GameMode::Online, false, true, true},
                                           IgnoredCase{"NoBoostComponent", GameMode::Online, true, false, true},
                                           IgnoredCase{"CannotActivate", GameMode::Online, true, true, false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// 1.0 × 0.5 s × 100 = 50. When an input finds the tank at 0, it ends the burst without printing
// the ending line.
TEST_F(BoostMeterTest, EmptyTankClosesTheBurstSilently) {
    setRate(1.0f);
    boostChange();
    advanceClock(0.5);
    setTank(0.0f);
    input();
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_DOUBLE_EQ(plugin->lastBurstBoostUsed, 50.0);
    EXPECT_EQ(console(), std::vector<std::string>{"Boosting....."});
    // The next completed pair starts a new burst.
    setTank(30.0f);
    boostChange();
    EXPECT_FALSE(plugin->notBoosting);
}

TEST_F(BoostMeterTest, EmptyTankInFreeplayClosesToo) {
    // The running burst is set up by hand because activation events are ignored in freeplay. The
    // empty tank still closes it: 1.0 × 1 s × 100 = 100.
    plugin->notBoosting = false;
    plugin->boostStartTicks = kStartTicks;
    setMode(GameMode::Freeplay);
    setRate(1.0f);
    advanceClock(1.0);
    setTank(0.0f);
    input();
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_DOUBLE_EQ(plugin->currentGame.boostUsed, 100.0);
}

// A tank of 0.001 does not count as empty, so the burst stays open.
TEST_F(BoostMeterTest, AlmostEmptyTankDoesNotClose) {
    boostChange();
    setTank(0.001f);
    input();
    EXPECT_FALSE(plugin->notBoosting);
}

// A countdown ends the burst but adds nothing to either total.
TEST_F(BoostMeterTest, CountdownDropsTheBurstUnmeasured) {
    setRate(1.0f);
    boostChange();
    advanceClock(1.0);
    countdown();
    EXPECT_TRUE(plugin->notBoosting);
    EXPECT_EQ(plugin->currentGame.boostUsed, 0.0);
    EXPECT_EQ(plugin->lastBurstBoostUsed, 0.0);
}

TEST_F(BoostMeterTest, ClosingWithoutACarMeasuresNothingButStops) {
    boostChange();
    advanceClock(1.0);
    plugin->lastBurstBoostUsed = 7.0;
    // Without a car, the close keeps the previous burst's 7 and adds nothing to the game.
    host.game.setCarPresent(false);
    setTank(0.0f);
    plugin->closeBoostBurst();
    EXPECT_EQ(plugin->lastBurstBoostUsed, 7.0);
    EXPECT_EQ(plugin->currentGame.boostUsed, 0.0);
}

// The duration follows the wall clock: 1.0 × 60.5 s × 100 = 6050.
TEST_F(BoostMeterTest, ASystemTimeChangeMovesTheDuration) {
    setRate(1.0f);
    boostChange();
    advanceClock(0.5);
    advanceClock(60.0);  // the user sets the clock a minute on
    boostChange();
    EXPECT_DOUBLE_EQ(plugin->lastBurstBoostUsed, 6050.0);
}

// A negative duration falls to the minimum of 3.
TEST_F(BoostMeterTest, ClockGoingBackCountsTheMinimum) {
    setRate(1.0f);
    boostChange();
    advanceClock(-10.0);
    boostChange();
    EXPECT_EQ(plugin->lastBurstBoostUsed, 3.0);
}

// A burst still open at match end adds nothing to the game stored in the history.
TEST_F(BoostMeterTest, BurstStillRunningAtMatchEndIsNotCommitted) {
    setRate(1.0f);
    boostChange();
    advanceClock(1.0);
    matchEnd();
    ASSERT_EQ(plugin->gameHistory.size(), 1u);
    EXPECT_EQ(plugin->gameHistory.back().boostUsed, 0.0);
}

}  // namespace
