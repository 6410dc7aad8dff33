// Whole scenarios through the player and the real Quellix.so: the console
// transcript and the statistics file's bytes.
#include "sim/scenario/scenario_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/platform/wall_clock.h"

namespace {

// Each case lists these console lines in the order the plug-in is expected to print them, and
// consoleTranscript turns such a list into the expected standard output.
const std::string kLoaded = "Quellix loaded!!";
const std::string kOut = "Quellix Out!";
// Expected at the first main-menu after a load when there is no statistics file yet. Cases given
// statsBefore leave it out, and so does a reload after a save. The failure test never sends
// main-menu, so it leaves it out too.
const std::string kNoFile =
    "Could not open requested file..... Usually means first time startup so file hasn't been made yet";
const std::string kStarted = "Match Has Started";
const std::string kBoosting = "Boosting.....";
const std::string kBoostEnded = "Not Boosting/ Boosting has ended....";
const std::string kWon = "YOU WON THE GAME!";
const std::string kSaved = "Game Stats Saved";

// One parameterised run: the scenario text, the statistics file before and after, and the exact
// console output.
struct ScenarioCase {
    std::string name;
    std::string scenario;
    // When set, this becomes the statistics file before the run, which is why such cases expect no
    // kNoFile line. A nullopt statsAfter means no file is expected once the run ends, as in the
    // overlay case, which never ends a match.
    std::optional<std::string> statsBefore;
    std::string transcript;  // all of standard output
    // Each finished match appends four CRLF-terminated lines: boost used, big pads, small pads,
    // then W or L. In SeasonAppendsToTheStoredGames, the stored "512.346/3/7/W" is kept and
    // "50/1/0/L" and "0/0/1/W" follow it.
    std::optional<std::string> statsAfter;
};

// Lets googletest name a failing case by its name instead of dumping every field of the struct.
void PrintTo(const ScenarioCase& c, std::ostream* out) {
    *out << c.name;
}

// The world around one online match with a boost and a pad, under a variation
// of the world given by `setup`.
std::string matchUnder(const std::string& setup) {
    // `setup` sits on its own line between the mode and match-start. Against this fixed burst and
    // big pad, NoCar, NoBoostComponent and Offline expect 0 boost and 0 big pads. Freeplay and
    // BoostCannotActivate expect 0 boost but count the pad.
    return "main-menu\nmode online\n" + setup +
           "\n"
           "match-start\n"
           "countdown\n"
           "boost on\n"
           "wait 1\n"
           "boost off\n"
           "pickup big\n"
           "stat Win\n"
           "match-end\n";
}

// The expected boost totals follow the scenario comments' rate × seconds × 100. WonOnlineMatch
// gives 0.3333 × 0.5 × 100 = 16.665. WaitMovesTheClock gives 0.3 × 0.3333 × 100 = 9.999. The empty
// tank case gives 21.25 plus a least burst of 3, which is 24.25. The clock case gives 550 + 3 +
// 500 = 1053.
const std::vector<ScenarioCase> kCases{
    {"WonOnlineMatch",
     R"(main-menu
mode online
match-start
countdown
wait 1
boost on
wait 0.5        # 0.3333 x 0.5 s x 100
boost off
pickup small    # the tank rises from 16.635 to 28.635: small
input
pickup big      # to 100: big
wait 2
stat Win
match-end
)",
     std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted, kBoosting, kBoostEnded, kWon, kSaved, kOut}),
     "16.665\r\n1\r\n1\r\nW\r\n"},

    {"SeasonAppendsToTheStoredGames",
     R"(main-menu
main-menu                 # read once only
mode online
rate 0.5
tank 100
match-start
countdown
boost on
wait 1
boost off                 # 50
pickup 12 by-other        # the local tank stays: not counted
pickup 12.5               # big
stat win
stat Wins
match-end                 # lost
match-start
countdown
pickup 12                 # small: exactly 12
stat Win
match-end
)",
     "512.346\r\n3\r\n7\r\nW\r\n",
     consoleTranscript({kLoaded, kStarted, kBoosting, kBoostEnded, kSaved, kStarted, kWon, kSaved, kOut}),
     "512.346\r\n3\r\n7\r\nW\r\n50\r\n1\r\n0\r\nL\r\n0\r\n0\r\n1\r\nW\r\n"},

    {"EmptyTankEndsTheBurstWithoutALine",
     R"(main-menu
mode online
rate 0.5
tank 21
match-start
countdown
boost on
wait 1      # empty at 0.42 s; the input at 0.425 s reads 0 and closes the burst: 21.25
boost off   # that pair starts a new burst
wait 1      # which the first input, still on an empty tank, closes: the least, 3
match-end
)",
     std::nullopt, consoleTranscript({kLoaded, kNoFile, kStarted, kBoosting, kBoosting, kSaved, kOut}),
     "24.25\r\n0\r\n0\r\nL\r\n"},

    {"SystemTimeChangesMoveTheBurst",
     R"(main-menu
mode online
rate 0.5
tank 100
match-start
countdown
boost on
wait 1
clock +10                       # 11 s in all: 550
boost off
boost on
wait 0.5
clock -5                        # back before the burst began: the least, 3
boost off
clock 2026-01-01T00:00:20Z
boost on
clock 2026-01-01T00:00:30Z      # 10 s: 500
boost off
match-end
)",
     std::nullopt,
     consoleTranscript(
         {kLoaded, kNoFile, kStarted, kBoosting, kBoostEnded, kBoosting, kBoostEnded, kBoosting, kBoostEnded, kSaved, kOut}),
     "1053\r\n0\r\n0\r\nL\r\n"},

    {"WaitMovesTheClockByExactlyItsSeconds",
     R"(main-menu
mode online
rate 0.3
match-start
countdown
boost on
wait 0.3333     # 40 inputs, but 0.3333 s: 9.999, not 10
boost off
match-end
)",
     std::nullopt, consoleTranscript({kLoaded, kNoFile, kStarted, kBoosting, kBoostEnded, kSaved, kOut}),
     "9.999\r\n0\r\n0\r\nL\r\n"},

    {"RawEventsByName",
     R"(main-menu
mode online
match-start
fire Function GameEvent_Soccar_TA.Countdown.BeginState
activation
activation      # a completed pair starts a burst
wait 1          # the car itself is not boosting: the tank stays
activation
activation      # 0.3333 x 1 s x 100
fire Function TAGame.Ball_TA.OnHitGoal
fire Function TAGame.GFxHUD_TA.HandleStatEvent    # an empty parameter block: no stat event, no win
fire Function TAGame.VehiclePickup_TA.EventPickedUp
fire Function TAGame.GameEvent_Soccar_TA.EventMatchEnded
)",
     std::nullopt, consoleTranscript({kLoaded, kNoFile, kStarted, kBoosting, kBoostEnded, kSaved, kOut}),
     "33.33\r\n0\r\n0\r\nL\r\n"},

    {"RestartBetweenMatchesReadsTheFileAgain",
     R"(main-menu
mode online
match-start
pickup small
match-end
unload
load
main-menu
match-start
pickup big
stat Win
match-end
)",
     std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted, kSaved, kOut, kLoaded, kStarted, kWon, kSaved, kOut}),
     "0\r\n0\r\n1\r\nL\r\n0\r\n1\r\n0\r\nW\r\n"},

    {"NoCar", matchUnder("car absent"), std::nullopt, consoleTranscript({kLoaded, kNoFile, kStarted, kWon, kSaved, kOut}),
     "0\r\n0\r\n0\r\nW\r\n"},
    {"NoBoostComponent", matchUnder("boost-component absent"), std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted, kWon, kSaved, kOut}), "0\r\n0\r\n0\r\nW\r\n"},
    {"Offline", matchUnder("mode offline"), std::nullopt, consoleTranscript({kLoaded, kNoFile, kStarted, kWon, kSaved, kOut}),
     "0\r\n0\r\n0\r\nW\r\n"},
    {"Freeplay", matchUnder("mode freeplay"), std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted, kWon, kSaved, kOut}), "0\r\n1\r\n0\r\nW\r\n"},
    {"BoostCannotActivate", matchUnder("can-activate no"), std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted, kWon, kSaved, kOut}), "0\r\n1\r\n0\r\nW\r\n"},

    {"OverlayFollowsTheGameAndTheSettings",
     R"(main-menu
mode online
rate 0.5
tank 100
match-start
countdown
show overlay                # switched off
set render_Enable 1
set padStats_Enable 1
show overlay                # pad lines only, in their own places
set boostStats_Enable 1
boost on
wait 1
boost off                   # 50
pickup small
show overlay
set overlayScale 1.5
set overlayXPosition 100
mode freeplay
show overlay                # online games only
mode online
mouse 1910 10
frame
show overlay
)",
     std::nullopt,
     consoleTranscript({kLoaded, kNoFile, kStarted}) +
         "[overlay] (1300, 1000) scale 2 \"Total Big Pads: 0\"\n"
         "[overlay] (1300, 1050) scale 2 \"Total Small Pads: 0\"\n" +
         consoleTranscript({kBoosting, kBoostEnded}) +
         "[overlay] (1300, 900) scale 2 \"Boost Used: 50.000000\"\n"
         "[overlay] (1300, 950) scale 2 \"Total Boost Used: 50.000000\"\n"
         "[overlay] (1300, 1000) scale 2 \"Total Big Pads: 0\"\n"
         "[overlay] (1300, 1050) scale 2 \"Total Small Pads: 1\"\n"
         "[overlay] (100, 900) scale 1.5 \"Boost Used: 50.000000\"\n"
         "[overlay] (100, 937.5) scale 1.5 \"Total Boost Used: 50.000000\"\n"
         "[overlay] (100, 975) scale 1.5 \"Total Big Pads: 0\"\n"
         "[overlay] (100, 1012.5) scale 1.5 \"Total Small Pads: 1\"\n" +
         consoleTranscript({kOut}),
     std::nullopt},
};

// Each test gets its own TempDir, which holds the scenario file (test.scenario) and the statistics
// file.
class ScenarioPlayerTest : public ::testing::TestWithParam<ScenarioCase> {
protected:
    TempDir dir;
};

// Every case must run with no error output and status 0. The transcript and statistics file must
// then match byte for byte.
TEST_P(ScenarioPlayerTest, TranscriptAndStatisticsFile) {
    const ScenarioCase& c = GetParam();
    const PlayOutcome outcome = playScenario(dir, c.scenario, c.statsBefore);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.transcript);
    EXPECT_EQ(outcome.stats, c.statsAfter);
}

// The case name becomes the test name, so names must stay unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioPlayerTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.name; });

// Reuses the fixture's TempDir for scenarios that are expected to fail, and runs them with TEST_F
// instead of the case table.
class ScenarioPlayerFailureTest : public ScenarioPlayerTest {};

// A step that fails at run time is reported as file:line, and the steps after it still run.
// match-start still prints its line, and no main-menu means no kNoFile line.
TEST_F(ScenarioPlayerFailureTest, AStepThatFailsIsReportedAndTheRestStillRuns) {
    const PlayOutcome outcome = playScenario(dir, R"(mode online
set noSuchVariable 1
screenshot missing-folder/shot.png
match-start
)");
    // Status 1 marks failed steps, unlike the status 2 a parse error gives.
    EXPECT_EQ(outcome.status, 1);
    const std::string file = dir.file("test.scenario");
    // Only the beginning of the screenshot message is checked, so whatever follows it may vary.
    EXPECT_TRUE(outcome.err.starts_with(file + ":2: set: the host has no variable noSuchVariable\n" + file +
                                        ":3: screenshot missing-folder/shot.png: "))
        << outcome.err;
    EXPECT_EQ(outcome.out, consoleTranscript({kLoaded, kStarted, kOut}));
}

TEST_F(ScenarioPlayerFailureTest, ABadScenarioRunsNothing) {
    const PlayOutcome outcome = playScenario(dir, "main-menu\nmatch-start\ntank full\nmatch-end\npickup\n");
    EXPECT_EQ(outcome.status, 2);
    // Nothing runs, not even the plug-in load line, and no statistics file is written.
    EXPECT_EQ(outcome.out, "");
    const std::string file = dir.file("test.scenario");
    EXPECT_EQ(outcome.err, file + ":3: tank needs an amount from 0 to 100\n" + file +
                               ":5: pickup needs small, big or an amount from 0 to 100, then optionally by-other\n");
    EXPECT_FALSE(outcome.stats);
}

// The world the player keeps between commands, read back through the host
// without the plug-in's help.
TEST(ScenarioPlayerWorld, WaitDrainsTheTankAndStopsTheCarAtEmpty) {
    // No plug-in is loaded here, so only the player's simulated world moves. Its state is read
    // straight from the HostState.
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader(host);  // nothing loaded: the world alone
    Velmora::Sim::Screen screen;
    std::ostringstream out;
    std::ostringstream err;
    Velmora::Sim::Scenario::Player player(host, loader, screen, {}, out, err);

    Velmora::Host::EventBus& events = host.events;
    // The scenario is parsed against host.events, so the script's event handles name events on
    // this same bus.
    auto parsed = Velmora::Sim::Scenario::parseScenario(
        "mode freeplay\nrate 0.5\ntank 30\nboost on\nwait 0.5\n", "world", events);
    ASSERT_TRUE(parsed.errors.empty());
    std::size_t inputs = 0;
    std::vector<std::int64_t> times;
    // Counts every vehicle input and records the wall clock at each one, to show how wait spaces
    // its ticks.
    events.hook(parsed.script.events.vehicleInput, 99, Velmora::Host::HookKind::Plain,
                [&](std::uintptr_t, void*, const std::string&) {
                    ++inputs;
                    times.push_back(Velmora::Sim::WallClock::now());
                });
    ASSERT_TRUE(player.run(parsed.script));
    // 0.5 s is 5,000,000 ticks, so a tick is 0.1 µs. The first input at 83,333 ticks is about
    // 1/120 s in, which gives 120 inputs a second and 60 in half a second.
    EXPECT_EQ(inputs, 60u);
    ASSERT_EQ(times.size(), 60u);
    const std::int64_t start = Velmora::Sim::Scenario::kDefaultStartTicks;
    EXPECT_EQ(times.front(), start + 83'333);
    EXPECT_EQ(times.back(), start + 5'000'000);
    // The tank drains 0.5 × 0.5 s × 100 = 25 from 30, which leaves 5 with the car still boosting.
    EXPECT_NEAR(host.game.boost().boostAmount, 5.0f, 1e-3f);
    EXPECT_TRUE(host.game.boost().boosting);

    // The same player keeps its world between run calls. A further second would drain 50, but the
    // tank stops at 0 and boosting turns off.
    auto more = Velmora::Sim::Scenario::parseScenario("wait 1\n", "world", events);
    ASSERT_TRUE(player.run(more.script));
    EXPECT_EQ(host.game.boost().boostAmount, 0.0f);
    EXPECT_FALSE(host.game.boost().boosting);
    // WallClock is reached through static calls that the player moved, so it goes back to system
    // time before the next test.
    Velmora::Sim::WallClock::useSystem();
}

// Vehicle input comes from a car: the local one for `input` and every tick of
// `wait`, another one for `input by-other`, none while the local car is absent.
TEST(ScenarioPlayerWorld, VehicleInputNamesTheCarThatRaisedIt) {
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader(host);
    Velmora::Sim::Screen screen;
    std::ostringstream out;
    std::ostringstream err;
    Velmora::Sim::Scenario::Player player(host, loader, screen, {}, out, err);
    auto parsed = Velmora::Sim::Scenario::parseScenario(
        "mode freeplay\ninput\ninput by-other\nwait 0.01\ncar absent\ninput\ninput by-other\n", "world",
        host.events);
    ASSERT_TRUE(parsed.errors.empty());
    std::vector<std::uintptr_t> callers;
    std::vector<float> callerTanks;
    // Hooked through the host's own wrapper with the caller attached. It records which car raised
    // each input and reads that car's tank at that moment.
    host.gameWrapperFor(Velmora::Host::kHostOwner)
        ->HookEventWithCallerPost<ActorWrapper>("Function TAGame.Car_TA.SetVehicleInput",
                                                [&](ActorWrapper caller, void*, const std::string&) {
                                                    callers.push_back(caller.memory_address);
                                                    callerTanks.push_back(CarWrapper(caller.memory_address)
                                                                              .GetBoostComponent()
                                                                              .GetCurrentBoostAmount());
                                                });
    const std::uintptr_t local = host.game.localCar();
    const std::uintptr_t other = host.game.otherCar();
    // The other car must exist and differ from the local one, or the by-other inputs would prove
    // nothing.
    ASSERT_NE(other, 0u);
    ASSERT_NE(other, local);
    ASSERT_TRUE(player.run(parsed.script));
    // wait 0.01 holds one tick, at 1/120 s, from the local car. Once the car is absent, plain
    // input reports caller 0 and a tank of 0.
    EXPECT_EQ(callers, (std::vector<std::uintptr_t>{local, other, local, 0, other}));
    // The other car is a car of its own, with its own full tank.
    EXPECT_EQ(callerTanks, (std::vector<float>{33.3f, 100.0f, 33.3f, 0.0f, 100.0f}));
    // The player moved the static clock, so it is put back here as in the test above.
    Velmora::Sim::WallClock::useSystem();
}

// A session of its own (live's) runs typed lines one at a time through the
// same parser and player, over its own game driver: the player's `expect
// console` carries on from one line to the next.
TEST(ScenarioPlayerWorld, OneLineAtATimeOverASessionsOwnDriver) {
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader(host);
    // An empty string from load means the plug-in loaded.
    ASSERT_EQ(loader.load(quellixPluginPath()), "");
    Velmora::Sim::GameDriver game(host, loader, {quellixPluginPath()});
    // The session's driver starts its clock at the same start ticks that the scenario player uses
    // by default.
    game.startClock(Velmora::Sim::Scenario::kDefaultStartTicks);
    game.refreshPages();
    Velmora::Sim::Screen screen;
    std::ostringstream out;
    std::ostringstream err;
    // This Player overload drives a GameDriver that the session owns, instead of building one from
    // the loader.
    Velmora::Sim::Scenario::Player player(host, game, screen, out, err);
    const auto typed = [&](const std::string& line) {
        // Each typed line is parsed as the whole script of "console", so a failure there is
        // reported as console:1.
        auto parsed = Velmora::Sim::Scenario::parseScenario(line, "console", host.events, {"Quellix"});
        EXPECT_EQ(parsed.errors, std::vector<std::string>{}) << line;
        // Only the first step runs. An empty line, or a step that fails, makes this return false.
        return !parsed.script.steps.empty() && player.runStep(parsed.script, parsed.script.steps.front());
    };
    EXPECT_TRUE(typed("mode online"));
    EXPECT_TRUE(typed("match-start"));
    EXPECT_TRUE(typed("expect console \"Match Has Started\""));
    // The first expect already matched the one "Match Has Started" line. No newer console line has
    // appeared, so this fails and writes the message checked below.
    EXPECT_FALSE(typed("expect console \"Match Has Started\""));
    EXPECT_TRUE(typed("set render_Enable 1"));
    EXPECT_TRUE(typed("expect value render_Enable \"1\""));
    EXPECT_EQ(err.str(), "console:1: expected console \"Match Has Started\", got no console line after the one line 1 "
                         "found\n");
    // The mode set by the first typed line shows in the driver owned by this test.
    EXPECT_EQ(game.game().mode, Velmora::Host::GameMode::Online);  // the session's own game moved
    // The plug-in is unloaded before the clock goes back to system time.
    loader.unload();
    Velmora::Sim::WallClock::useSystem();
}

}  // namespace
