#pragma once

// Why a library the system's loader refused is another system's, in words a
// player understands: the loaders' own texts ("invalid ELF header", "Bad EXE
// format for %1") name neither system.

#include <string>

namespace Velmora::Sim {

// For a file that starts as another system's library (a Windows DLL's "MZ" on
// Linux, an ELF header on Windows), the reason to give instead of the
// loader's; empty for anything else, or when the file cannot be read. Reads
// at most four bytes of a regular file.
std::string foreignLibraryReason(const std::string& path);

}  // namespace Velmora::Sim
