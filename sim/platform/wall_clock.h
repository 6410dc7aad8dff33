#pragma once

// The wall clock of the host program and of every plug-in it loads.
//
// Plug-ins read the system's clock their own way (std::chrono::system_clock,
// the C library, the system's own calls); none of them asks the host. While
// the host runs a game on a virtual clock (play, live, a test), every such
// read in the process, the plug-ins' included, gives the virtual time:
//
//   Linux    the program defines and exports clock_gettime (CLOCK_REALTIME and
//            CLOCK_REALTIME_COARSE; every other clock goes on to the C
//            library's), gettimeofday and time. The dynamic linker looks in the
//            program before the C library, for a library opened with
//            RTLD_LOCAL too, so a plug-in's call lands here. Any program that
//            links this file does so: velmora-sim, the tests, the benchmarks.
//   Windows  reach() rewrites a library's import table just after it is
//            loaded: GetSystemTimeAsFileTime and GetSystemTimePreciseAsFileTime,
//            and GetProcAddress asked for either of them, lead here. The
//            program's own table is rewritten so before main.
//
// Not reached: a raw system call; a clock read inside another library that the
// plug-in loads itself (Windows: a DLL other than the plug-in's own file).
//
// Threads: every call may come from any thread; the mode and the time are
// atomics, read without a lock.

#include <cstdint>

namespace Velmora::Sim::WallClock {

// The time every reader gets now, in 100 ns ticks since 1970-01-01 00:00 UTC.
std::int64_t now();
// The system's own time, virtual mode or not.
std::int64_t systemNow();

void useSystem();                     // the system's clock again (the start)
void useVirtual(std::int64_t ticks);  // from now on only what the host sets
void setVirtual(std::int64_t ticks);
void advanceVirtual(std::int64_t ticks);
bool isVirtual();

// Makes the library just loaded (the loader's handle) read this clock. Call it
// before any of the library's code other than its static constructors has
// run: a runtime may keep the first clock function it found. Nothing to do on
// Linux.
void reach(void* library);

}  // namespace Velmora::Sim::WallClock
