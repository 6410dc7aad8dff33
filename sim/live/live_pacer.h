#pragma once

#include <cstdint>

#include "velmora/host.h"

namespace Velmora::Sim {

// The live session's game time: it moves in whole steps of three input ticks
// (1/40 s, 250000 wall-clock ticks), as many as the real time passed allows.
// Keys take effect only between steps, so that every action falls on a
// multiple of 1/40 s from the session's start, and a recording's waits of
// whole steps play back at exactly the same ticks (GameDriver::wait).
class LivePacer {
public:
    static constexpr std::int64_t kTicksPerStep = kTicksPerSecond / 40;
    static constexpr std::int64_t kInputsPerStep = 3;
    // At most this many steps at once (0.2 s): after a stall the game skips
    // the time lost rather than racing to catch up, frame after frame.
    static constexpr std::int64_t kMostStepsAtOnce = 8;

    // `realTicks` of real time have passed since the last call: the steps the
    // game takes now. None while paused, and paused time is never made up.
    std::int64_t stepsFor(std::int64_t realTicks, bool paused) {
        if (paused || realTicks < 0) {
            owed_ = 0;
            return 0;
        }
        owed_ += realTicks;
        const std::int64_t steps = owed_ / kTicksPerStep;
        if (steps > kMostStepsAtOnce) {
            owed_ = 0;
            return kMostStepsAtOnce;
        }
        owed_ -= steps * kTicksPerStep;
        return steps;
    }

private:
    std::int64_t owed_ = 0;  // real time not yet played, less than a step (or the steps cut off)
};

}  // namespace Velmora::Sim
