#pragma once

// What a library exports, and what else its file says of itself, read from
// its file by the project's own readers (elf_image.h on Linux, pe_image.h on
// Windows), never by the system's loader: a damaged library gives a reason,
// not a crash. exported_symbols_elf.cpp and exported_symbols_pe.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::Sim {

struct ExportedSymbol {
    std::string name;      // as the library exports it (mangled for C++)
    std::string kind;      // "function", "object", "thread-local", "forwarder" or "other"
    std::string readable;  // the demangled name; empty when it is the same
    // Where it lies from the library's load address; none for a thread-local,
    // an absolute symbol or a forwarder, which lie elsewhere.
    std::optional<std::uint64_t> offset;
    std::uint64_t size = 0;  // in bytes, where the file says (ELF); else 0
};

// A part of the library as it is loaded: [offset, offset + size) from its load address.
struct LibraryRegion {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool readable = false;
    bool code = false;  // may run
};

// What a library's file tells the system's loader, read before it is loaded.
struct LibraryFile {
    std::vector<ExportedSymbol> symbols;  // what it exports, sorted by name
    std::vector<LibraryRegion> regions;

    // The exported symbol of that name, or null.
    const ExportedSymbol* find(const std::string& name) const;
    // Whether [offset, offset + size) lies whole in one region, readable (or code, when `code`).
    bool holds(std::uint64_t offset, std::uint64_t size, bool code) const;
};

// Reads the library file at `path` (a path as DynamicLibrary::open takes it):
//   ELF: the defined global and weak symbols of default or protected
//   visibility of its dynamic symbol table, found as the loader finds them.
//   PE: the named entries of its export table.
// Only a regular file is read, and at most 1 GiB of it. nullopt with
// `problem` set when it cannot be read, or its tables are broken; `foreign`
// is then set when it could not be read at all or is not this system's kind
// of library, which the system's loader explains in its own words.
std::optional<LibraryFile> readLibraryFile(const std::string& path, std::string& problem, bool& foreign);

// The same, of a loaded library's file. `handle` is DynamicLibrary's.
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
