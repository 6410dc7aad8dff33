// The wall clock's calls that are the same on every system (wall_clock.h).
#include "sim/platform/wall_clock.h"

#include "sim/platform/wall_clock_state.h"

namespace Velmora::Sim::WallClock {

std::int64_t now() {
    // Two relaxed loads, each without a lock: the mode picks the source, then the time is read
    // from it.
    return State::virtualMode.load(std::memory_order_relaxed) ? State::virtualTicks.load(std::memory_order_relaxed)
                                                              : systemNow();
}

void useSystem() {
    State::virtualMode = false;
}

void useVirtual(std::int64_t ticks) {
    // The ticks are stored first, then the mode, so the time is in place when the switch is made.
    State::virtualTicks = ticks;
    State::virtualMode = true;
}

void setVirtual(std::int64_t ticks) {
    // Only the time: in system mode, now() goes on giving the system's clock.
    State::virtualTicks = ticks;
}

void advanceVirtual(std::int64_t ticks) {
    // An atomic add, so advances from several threads each count.
    State::virtualTicks += ticks;
}

bool isVirtual() {
    return State::virtualMode;
}

}  // namespace Velmora::Sim::WallClock
