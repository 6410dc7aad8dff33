#pragma once

#include <string>
#include <vector>

namespace Velmora::Sim {

struct ExportedSymbol {
    std::string name;      // as the library exports it (mangled for C++)
    std::string kind;      // "function", "object", "thread-local" or "other"
    std::string readable;  // the demangled name; empty when it is the same
};

// What a loaded library exports to the dynamic linker: the defined global and
// weak symbols of default or protected visibility in its dynamic symbol table,
// sorted by name. Read from the library as it is mapped in this process (its
// dynamic section, found through dl_iterate_phdr), not from its file: what is
// listed is what was loaded, and no file is opened. Every address is checked to
// lie within the library's readable segments before it is read, so a malformed
// library gives a reason, not a crash. `handle` is dlopen's.
// Empty with `problem` set when the table cannot be read.
std::vector<ExportedSymbol> exportedSymbols(void* handle, std::string& problem);

}  // namespace Velmora::Sim
