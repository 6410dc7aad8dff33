#pragma once

// What a loaded library exports, and what else its file says of itself:
// exported_symbols_elf.cpp reads a Linux library as it is mapped,
// exported_symbols_pe.cpp a Windows DLL's file.

#include <string>
#include <vector>

namespace Velmora::Sim {

struct ExportedSymbol {
    std::string name;      // as the library exports it (mangled for C++)
    std::string kind;      // "function", "object", "thread-local", "forwarder" or "other"
    std::string readable;  // the demangled name; empty when it is the same
};

// What a loaded library exports to the system's loader, sorted by name.
//   ELF: the defined global and weak symbols of default or protected
//   visibility in its dynamic symbol table, read from the library as it is
//   mapped in this process (its dynamic section, found through
//   dl_iterate_phdr), not from its file: what is listed is what was loaded.
//   PE: the named entries of the export table of the library's file.
// Every address or offset is checked to lie within what was mapped (ELF) or
// read (PE) before it is read, so a malformed library gives a reason, not a
// crash. `handle` is DynamicLibrary's. Empty with `problem` set when the
// table cannot be read.
std::vector<ExportedSymbol> exportedSymbols(void* handle, std::string& problem);

// A titled table of what a library's file says of itself beside its symbols.
struct LibraryFacts {
    std::string title;                           // "version resource"
    std::vector<std::vector<std::string>> rows;  // cells, as `info` prints them
};

// On Windows: the name in the DLL's export directory and its version resource
// (fixed numbers and strings), read from its file. Nothing on Linux, whose
// libraries carry neither. Empty with `problem` set when the file cannot be read.
std::vector<LibraryFacts> libraryFacts(void* handle, std::string& problem);

}  // namespace Velmora::Sim
