/*
 * Reads at most the first four bytes of a file and, when they mark another system's library,
 * returns a message naming both systems; otherwise it returns an empty string.
 */
#include "sim/loader/foreign_library.h"

#include <cstring>

#include "sim/platform/dynamic_library.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {

std::string foreignLibraryReason(const std::string& path) {
    SafeFile::Reader reader;
    if (!reader.open(path).ok()) return {};
    char start[4] = {};
    std::size_t count = 0;
    if (!reader.read(start, sizeof start, count).ok()) return {};
    // The running system is judged by the dynamic library suffix.
    const bool onWindows = DynamicLibrary::suffix() == ".dll";
    if (!onWindows && count >= 2 && std::memcmp(start, "MZ", 2) == 0) {
        return "it is a Windows DLL, and this velmora-sim runs on Linux: load a plug-in's .so here, "
               "or this DLL with velmora-sim.exe (under Wine)";
    }
    // All four bytes must have been read, since all four are compared.
    if (onWindows && count == 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0) {
        return "it is a Linux library (.so), and this velmora-sim.exe runs on Windows: load a plug-in's .dll "
               "here, or this library with velmora-sim on Linux";
    }
    return {};
}

}  // namespace Velmora::Sim
