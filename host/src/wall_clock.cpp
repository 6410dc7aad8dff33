/*
 * Supplies the wall-clock tick count, either from the system clock or from a virtual counter that
 * the host sets and advances by hand. The mode flag and the counter are process-wide atomics.
 */
#include <atomic>
#include <chrono>

#include "velmora/host.h"
#include "velmora/wall_clock.h"

namespace {
std::atomic<bool> virtualMode{false};
std::atomic<std::int64_t> virtualTicks{0};
}  // namespace

namespace Velmora {

std::int64_t wallClockTicks() {
    if (virtualMode.load(std::memory_order_relaxed)) {
        return virtualTicks.load(std::memory_order_relaxed);
    }
    // system_clock counts from 1970-01-01 UTC in nanoseconds here.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(sinceEpoch)
        .count();
}

namespace Host::WallClock {

void useSystem() {
    virtualMode = false;
}

void useVirtual(std::int64_t ticks) {
    virtualTicks = ticks;
    virtualMode = true;
}

void setVirtual(std::int64_t ticks) {
    // setVirtual and advanceVirtual change only the counter; while system mode is on,
    // wallClockTicks ignores the counter until useVirtual switches modes.
    virtualTicks = ticks;
}

void advanceVirtual(std::int64_t ticks) {
    virtualTicks += ticks;
}

bool isVirtual() {
    return virtualMode;
}

}  // namespace Host::WallClock
}  // namespace Velmora
