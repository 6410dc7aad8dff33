// The Windows side of process_memory.h: the process's working set.
#include "sim/platform/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace Velmora::Sim::Platform {

std::uint64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

}  // namespace Velmora::Sim::Platform
