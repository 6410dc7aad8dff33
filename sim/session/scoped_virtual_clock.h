#pragma once

#include <cstdint>

#include "sim/platform/wall_clock.h"

namespace Velmora::Sim {

// While this lives the plug-ins' wall clock reads only what the host sets,
// starting at `ticks`; the system's clock comes back when it goes, unless a
// caller further out had made the clock virtual already.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(std::int64_t ticks) : wasVirtual_(WallClock::isVirtual()) {
        WallClock::useVirtual(ticks);
    }
    ~ScopedVirtualClock() {
        if (!wasVirtual_) WallClock::useSystem();
    }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

private:
    bool wasVirtual_;
};

}  // namespace Velmora::Sim
