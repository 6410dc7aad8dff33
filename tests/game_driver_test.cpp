// The game's part shared by `play` and `live`: a live session's steps of
// 1/40 s and a recorded wait of the same length give the same events at the
// same ticks with the same tank, so that a recording plays back exactly.
#include "sim/session/game_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/live/live_pacer.h"
#include "sim/loader/plugin_loader.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/scenario_parser.h"
#include "velmora/host.h"
#include "sim/platform/wall_clock.h"

using namespace Velmora::Sim;
using Velmora::Host::HostState;

namespace {

// What a plug-in sees at each vehicle-input event.
struct Input {
    std::int64_t ticks;
    std::uint32_t tankBits;  // the float's bits: equal means the same float
    bool boosting;
    bool byLocalCar;  // its caller is the local car
};

bool operator==(const Input& a, const Input& b) {
    return a.ticks == b.ticks && a.tankBits == b.tankBits && a.boosting == b.boosting && a.byLocalCar == b.byLocalCar;
}

// A host with no plug-in, boosting in freeplay (which drives the car all the
// time) from a tank that runs dry on the way, that writes down every
// vehicle-input event.
class DrivenGame {
public:
    DrivenGame() : loader(host), game(host, loader, {}) {
        game.startClock(Scenario::kDefaultStartTicks + 777);
        host.game.mode = Velmora::Host::GameMode::Freeplay;
        host.game.boost().boostAmount = 40.0f;
        host.game.boost().consumptionRate = 0.3333f;
        host.events.hook(game.events().vehicleInput, Velmora::Host::kHostOwner, Velmora::Host::HookKind::Plain,
                         [this](std::uintptr_t caller, void*, const std::string&) {
                             const float tank = host.game.boost().boostAmount;
                             std::uint32_t bits = 0;
                             std::memcpy(&bits, &tank, sizeof bits);
                             inputs.push_back({Velmora::Sim::WallClock::now(), bits, host.game.boost().boosting,
                                               caller == host.game.localCar()});
                         });
        game.boost(true);
    }
    ~DrivenGame() { Velmora::Sim::WallClock::useSystem(); }

    HostState host;
    PluginLoader loader;
    GameDriver game;
    std::vector<Input> inputs;
};

TEST(GameDriver, LiveStepsAndTheRecordedWaitGiveTheSameInputsToTheTick) {
    for (const std::int64_t steps : {1, 2, 51, 163}) {  // 163 steps: the tank runs dry on the way
        DrivenGame live;
        for (std::int64_t i = 0; i < steps; ++i) live.game.wait(LivePacer::kTicksPerStep, LivePacer::kInputsPerStep);

        DrivenGame played;
        const Scenario::Wait wait = Scenario::waitOf(static_cast<double>(steps) / 40.0);
        played.game.wait(wait.ticks, wait.inputs);

        ASSERT_EQ(live.inputs.size(), static_cast<std::size_t>(3 * steps));
        EXPECT_TRUE(live.inputs == played.inputs) << steps << " steps";
        EXPECT_EQ(live.game.now(), played.game.now());
        // Event i of the session falls at start + floor(250000 i / 3).
        for (std::size_t i = 0; i < live.inputs.size(); ++i) {
            const auto k = static_cast<std::int64_t>(i + 1);
            ASSERT_EQ(live.inputs[i].ticks, Scenario::kDefaultStartTicks + 777 + 250000 * k / 3) << i;
            EXPECT_TRUE(live.inputs[i].byLocalCar);
        }
    }
    DrivenGame dry;
    dry.game.wait(163 * LivePacer::kTicksPerStep, 163 * LivePacer::kInputsPerStep);
    EXPECT_FALSE(dry.host.game.boost().boosting);  // an empty tank stops the boost
    EXPECT_EQ(dry.host.game.boost().boostAmount, 0.0f);
}

// What the driver tells a person of, as the game does it: the pads by what
// they give or that they gave nothing, a win, a boost that empties the tank.
TEST(GameDriver, TellsOfPadsTheWinAndAnEmptyTank) {
    HostState host;
    PluginLoader loader(host);
    GameDriver game(host, loader, {});
    game.startClock(Scenario::kDefaultStartTicks);
    std::vector<std::string> told;
    game.onNews([&](const std::string& news) { told.push_back(news); });
    host.game.boost().boostAmount = 33.0f;
    host.game.boost().consumptionRate = 0.5f;

    game.fire(game.events().matchStart);
    EXPECT_FALSE(game.won());
    game.pickup(12.0f, true);
    game.pickup(100.0f, true);
    game.pickup(12.0f, true);   // the tank is full: the pad gives nothing
    game.pickup(12.0f, false);  // another car's: the tank stays as it is
    game.stat("Goal");          // not a win
    EXPECT_FALSE(game.won());
    game.stat("Win");
    EXPECT_TRUE(game.won());
    game.boost(true);
    game.wait(10'000'000, 40);  // half a tank a second: empty after two
    game.wait(20'000'000, 80);
    game.wait(10'000'000, 40);  // empty already: not told again
    EXPECT_EQ(told, (std::vector<std::string>{"small pad +12", "big pad +100", "pad at full tank", "another car's pad",
                                              "WIN", "tank empty"}));
    game.fire(game.events().matchEnd);
    EXPECT_TRUE(game.won());  // the result stands while the match is over
    game.fire(game.events().matchStart);
    EXPECT_FALSE(game.won());  // a new match
    WallClock::useSystem();
}

// Where a wait leaves the world: the clock, the tank's float to the bit, the boost.
struct WaitEnd {
    std::int64_t now;
    std::uint32_t tankBits;
    bool boosting;
    bool operator==(const WaitEnd&) const = default;
};

// Waits `seconds` from a boosting car's tank of `tank` at `rate`, with or
// without a hook on the vehicle-input event that does nothing (a heard event
// is raised every time; an unheard one may be left out).
WaitEnd waitFrom(float tank, float rate, double seconds, bool heard) {
    HostState host;
    PluginLoader loader(host);
    GameDriver game(host, loader, {});
    game.startClock(Scenario::kDefaultStartTicks + 777);
    host.game.mode = Velmora::Host::GameMode::Freeplay;  // the car is driven: every input is raised when heard
    std::int64_t raised = 0;
    if (heard) {
        host.events.hook(game.events().vehicleInput, Velmora::Host::kHostOwner, Velmora::Host::HookKind::Plain,
                         [&](std::uintptr_t, void*, const std::string&) { ++raised; });
    }
    host.game.boost().boostAmount = tank;
    host.game.boost().consumptionRate = rate;
    game.boost(true);
    const Scenario::Wait wait = Scenario::waitOf(seconds);
    game.wait(wait.ticks, wait.inputs);
    if (heard) {
        EXPECT_EQ(raised, wait.inputs);
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &host.game.boost().boostAmount, sizeof bits);
    WaitEnd end{game.now(), bits, host.game.boost().boosting};
    Velmora::Sim::WallClock::useSystem();
    return end;
}

TEST(GameDriver, AWaitThatNothingHearsEndsWhereRaisingEveryInputDoes) {
    struct Case {
        const char* name;
        float tank;
        float rate;
        double seconds;
    };
    const std::vector<Case> cases{
        {"runs dry on the way", 40.0f, 0.3333f, 600.0},
        {"still boosting at the end", 100.0f, 0.01f, 7.3},
        {"boosting at no cost", 50.0f, 0.0f, 600.0},
        {"an empty tank at no cost", 0.0f, 0.0f, 1.0},
        {"an odd number of ticks per input", 33.3f, 0.3333f, 86399.999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(waitFrom(c.tank, c.rate, c.seconds, false), waitFrom(c.tank, c.rate, c.seconds, true));
    }
}

}  // namespace
