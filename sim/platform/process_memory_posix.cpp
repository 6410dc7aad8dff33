// The POSIX side of process_memory.h: the resident pages of /proc/self/statm.
#include "sim/platform/process_memory.h"

#include <unistd.h>

#include <cstdio>

namespace Velmora::Sim::Platform {

std::uint64_t residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read == 2 && page > 0 ? resident * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace Velmora::Sim::Platform
