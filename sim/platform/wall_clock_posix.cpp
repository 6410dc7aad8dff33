#include "sim/platform/wall_clock.h"
#include "sim/platform/wall_clock_state.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

using Velmora::Sim::WallClock::State::virtualMode;
using Velmora::Sim::WallClock::State::virtualTicks;

using ClockGettime = int (*)(clockid_t, timespec*);
using GetTimeOfDay = int (*)(timeval*, void*);
using Time = time_t (*)(time_t*);

// The C library's own functions, which this program's definitions hide from
// everyone else. Looked up at the first call: a clock may be read before any
// static constructor of this program has run.
template <class Function>
Function next(std::atomic<Function>& cached, const char* name) {
    Function function = cached.load(std::memory_order_relaxed);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_relaxed);
    }
    return function;
}

std::atomic<ClockGettime> libcClockGettime{nullptr};
std::atomic<GetTimeOfDay> libcGetTimeOfDay{nullptr};
std::atomic<Time> libcTime{nullptr};

// Floor division: a virtual time before 1970 still splits into whole seconds and a non-negative rest.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

// Plug-ins' reads of the realtime clock end here (see wall_clock.h). They must
// stay exported from the program: the build links them with
// --export-dynamic-symbol.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec* time) noexcept {
    if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && virtualMode.load(std::memory_order_relaxed)) {
        const std::int64_t ticks = virtualTicks.load(std::memory_order_relaxed);
        const std::int64_t seconds = floorDiv(ticks, kTicksPerSecond);
        time->tv_sec = static_cast<time_t>(seconds);
        time->tv_nsec = static_cast<long>((ticks - seconds * kTicksPerSecond) * 100);
        return 0;
    }
    return next(libcClockGettime, "clock_gettime")(clock, time);
}

extern "C" __attribute__((visibility("default"))) int gettimeofday(timeval* time, void* zone) noexcept {
    if (virtualMode.load(std::memory_order_relaxed)) {
        const std::int64_t ticks = virtualTicks.load(std::memory_order_relaxed);
        const std::int64_t seconds = floorDiv(ticks, kTicksPerSecond);
        time->tv_sec = static_cast<time_t>(seconds);
        time->tv_usec = static_cast<suseconds_t>((ticks - seconds * kTicksPerSecond) / 10);
        // The time zone argument is obsolete: what the C library would put there it still does.
        if (zone == nullptr) return 0;
        timeval ignored{};
        return next(libcGetTimeOfDay, "gettimeofday")(&ignored, zone);
    }
    return next(libcGetTimeOfDay, "gettimeofday")(time, zone);
}

extern "C" __attribute__((visibility("default"))) time_t time(time_t* result) noexcept {
    if (virtualMode.load(std::memory_order_relaxed)) {
        const auto seconds = static_cast<time_t>(floorDiv(virtualTicks.load(std::memory_order_relaxed), kTicksPerSecond));
        if (result != nullptr) *result = seconds;
        return seconds;
    }
    return next(libcTime, "time")(result);
}

namespace Velmora::Sim::WallClock {

std::int64_t systemNow() {
    timespec time{};
    next(libcClockGettime, "clock_gettime")(CLOCK_REALTIME, &time);
    return std::int64_t{time.tv_sec} * kTicksPerSecond + time.tv_nsec / 100;
}

void reach(void*) {}

}  // namespace Velmora::Sim::WallClock
