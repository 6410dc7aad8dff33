#pragma once

#include <cstdint>

#include "velmora/export.h"

namespace Velmora {

// Ticks of 100 ns per second.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The system's wall clock: 100 ns ticks since 1970-01-01 00:00 UTC. Not
// monotonic: a change of the system time moves it. The host may replace it
// with a virtual clock (see velmora/host.h).
VELMORA_SDK_API std::int64_t wallClockTicks();

}  // namespace Velmora
