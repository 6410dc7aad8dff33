#pragma once

// What a Windows library (a PE file: DLL or EXE, 32 or 64 bits) says of
// itself: its export directory and its version resource, read from the
// file's bytes. Portable code: it reads bytes, and builds and runs anywhere.
//
// Every offset, size and count in the file is checked against the bytes given
// before it is used, so a truncated or hostile file gives a reason, never a
// read outside the bytes; nothing it reads is trusted to be small, and the
// work is bounded by the file's size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Sim::Pe {

struct Export {
    std::string name;
    std::uint32_t rva = 0;        // where it is, relative to the image's base
    std::string forwardedTo;      // "OTHER.Name" when the export is another DLL's
    bool inCode = false;          // in a section that holds code: a function, not data
};

struct VersionResource {
    // The fixed numbers (VS_FIXEDFILEINFO), each as four parts: 1.0.0.721.
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    // The first string table: its language and code page key ("040904b0"),
    // and its entries in the file's order, as UTF-8.
    std::string stringTableKey;
    std::vector<std::pair<std::string, std::string>> strings;
};

// Where a section is when the image is loaded: [rva, rva + size).
struct SectionExtent {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
    bool readable = false;
    bool code = false;  // may run
};

struct Image {
    bool is64Bit = false;
    std::vector<SectionExtent> sections;
    std::string exportName;              // the export directory's own name ("Quellix.dll"); empty without one
    std::vector<Export> exports;         // the named exports, in the table's order (by name)
    std::optional<VersionResource> version;
};

// Reads the file's bytes. nullopt with `problem` set when the file is no PE
// file or its export directory or version resource cannot be read whole.
std::optional<Image> readImage(std::span<const std::uint8_t> file, std::string& problem);

// "1.0.0.721"
std::string versionText(const std::array<std::uint16_t, 4>& parts);

}  // namespace Velmora::Sim::Pe
