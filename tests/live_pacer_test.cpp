// The live session's game time: whole steps as real time passes, none made up after a pause or a stall.
#include "sim/live/live_pacer.h"

#include <gtest/gtest.h>

#include <vector>

using Velmora::Sim::LivePacer;

namespace {

constexpr std::int64_t kStep = LivePacer::kTicksPerStep;

// realTicks are the real ticks passed before each call. An empty steps list checks only the total:
// 60 frames of 166,667 ticks (10,000,020 in all) must give exactly 40 whole steps.
TEST(LivePacer, StepsFollowRealTimeAndNoneIsLostOrMadeUp) {
    const struct {
        const char* name;
        std::vector<std::int64_t> realTicks;  // passed before each call
        std::vector<bool> paused;
        std::vector<std::int64_t> steps;      // what each call gives
    } cases[] = {
        {"frames shorter than a step add up", {kStep / 2, kStep / 2, kStep / 2, kStep / 2}, {}, {0, 1, 0, 1}},
        {"60 Hz frames over a second give 40 steps",
         std::vector<std::int64_t>(60, 166667), {}, {}},
        {"a long frame gives several", {3 * kStep + 1, kStep - 1}, {}, {3, 1}},
        {"a stall gives at most the cap, then time goes on from there",
         {100 * kStep + kStep / 2, kStep / 2}, {}, {LivePacer::kMostStepsAtOnce, 0}},
        {"paused: none, and the time is not made up", {kStep / 2, 10 * kStep, kStep / 2, kStep / 2},
         {false, true, false, false}, {0, 0, 0, 1}},
    };
    // Leftovers carry between calls: two half steps make one, and 3 steps plus 1 tick, then one
    // tick short of a step, give 3 and then 1. A cap or a pause drops what was gathered, so the
    // next half step gives 0.
    for (const auto& c : cases) {
        LivePacer pacer;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < c.realTicks.size(); ++i) {
            const bool paused = i < c.paused.size() && c.paused[i];
            const std::int64_t steps = pacer.stepsFor(c.realTicks[i], paused);
            total += steps;
            if (!c.steps.empty()) {
                EXPECT_EQ(steps, c.steps[i]) << c.name << ", call " << i;
            }
        }
        if (c.steps.empty()) {
            EXPECT_EQ(total, 40) << c.name;
        }
    }
}

}  // namespace
