#pragma once

// What a Linux library (a 64-bit little-endian ELF shared object) says of
// itself to the system's loader: its loaded segments and the symbols its
// dynamic symbol table exports, read from the file's bytes. Portable code: it
// reads bytes, and builds and runs anywhere (it is fuzzed: fuzz/elf_reader_fuzz.cpp).
//
// It reads what the loader reads, the way the loader finds it (the program
// headers, the dynamic section at its address, the tables the dynamic section
// points to), so that a library it accepts is one whose tables the loader can
// walk without leaving the file. Every offset, address, size and count is
// checked against the bytes given before it is used: a truncated or hostile
// file gives a reason, never a read outside the bytes; the work is bounded by
// the file's size.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Velmora::Sim::Elf {

// A part of the file the loader maps: its addresses relative to where the
// library is loaded, [address, address + memorySize); the bytes past
// fileSize are zeros.
struct Segment {
    std::uint64_t address = 0;
    std::uint64_t memorySize = 0;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileSize = 0;
    bool readable = false;
    bool writable = false;
    bool executable = false;
};

enum class SymbolKind { Function, Object, ThreadLocal, Other };

struct Symbol {
    std::string name;
    SymbolKind kind = SymbolKind::Other;
    bool absolute = false;    // its value is an address of its own, not relative to the library
    std::uint64_t value = 0;  // where it is relative to the load address (a thread-local's: in its block)
    std::uint64_t size = 0;
};

struct Image {
    std::vector<Segment> segments;  // the loadable ones, in the file's order
    // The defined global, weak and unique symbols of default or protected
    // visibility: what other code can find in it, in the table's order.
    std::vector<Symbol> exports;

    // Whether [address, address + size) lies whole in one loaded segment
    // (readable, or executable when `code`).
    bool holds(std::uint64_t address, std::uint64_t size, bool code) const;
};

// How many of the file's first bytes a reading needs, from the start of it
// (at least its first 64 bytes, with its program headers when they come
// within `start`): past its program headers and its last loaded segment.
// What follows (debugging information, section headers) is never read. 0
// when `start` cannot tell: then the whole file is needed.
std::uint64_t bytesNeeded(std::span<const std::uint8_t> start);

// Reads the file's bytes (or as many of its first bytes as bytesNeeded says). nullopt with `problem` set when they are no 64-bit
// little-endian ELF shared object, or its segments, dynamic section, symbol
// tables or relocations point outside the file or its segments.
// `notElf` is set when the bytes do not even start as an ELF file.
std::optional<Image> readImage(std::span<const std::uint8_t> file, std::string& problem, bool& notElf);

}  // namespace Velmora::Sim::Elf
