#pragma once

// How much memory the running process holds, for `velmora-sim check`'s
// memory fault: a plug-in whose unload leaves memory behind makes the process
// grow with every unload/load cycle. One file per system implements it.

#include <cstdint>

namespace Velmora::Sim::Platform {

// The bytes of the process's memory resident now (Windows: its working set);
// 0 when the system cannot tell.
std::uint64_t residentBytes();

}  // namespace Velmora::Sim::Platform
