#pragma once

// The virtual clock's state, shared by wall_clock.cpp and the file of each
// system, whose readers of the clock (clock_gettime, the rewritten imports)
// read it directly, without a call.

#include <atomic>
#include <cstdint>

namespace Velmora::Sim::WallClock::State {

inline std::atomic<bool> virtualMode{false};
inline std::atomic<std::int64_t> virtualTicks{0};

}  // namespace Velmora::Sim::WallClock::State
