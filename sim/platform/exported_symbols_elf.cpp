#include "sim/platform/exported_symbols.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "sim/platform/demangled_name.h"
#include "sim/platform/elf_image.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {
namespace {

// A library's file larger than this is not read.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

std::string kindText(Elf::SymbolKind kind) {
    switch (kind) {
        case Elf::SymbolKind::Function: return "function";
        case Elf::SymbolKind::Object: return "object";
        case Elf::SymbolKind::ThreadLocal: return "thread-local";
        case Elf::SymbolKind::Other: return "other";
    }
    return "other";
}

// Makes the whole pages of a new buffer in one call, rather than one fault a
// page as the file's bytes are read into it: a plug-in's segments are
// hundreds of pages, and a fault costs far more than its page's bytes (half
// of `info`'s faults were these). A kernel without the call (before Linux
// 5.14) refuses it, and the pages come one fault at a time as before.
void prefault(void* buffer, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

std::optional<LibraryFile> readLibraryFile(const std::string& path, std::string& problem, bool& foreign) {
    foreign = true;
    SafeFile::Reader file;
    if (const SafeFile::Result opened = file.open(path); !opened.ok()) {
        problem = SafeFile::describe(opened);
        return std::nullopt;
    }
    // Its headers first, then as far as its last loaded segment: a plug-in's
    // debugging information can be most of its file, and no loader reads it.
    // Its bytes are read into memory that is not cleared first: each is written before it is read.
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t size = 0;
    std::size_t wanted = 4096;
    for (;;) {
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
        prefault(grown.get(), wanted);
        if (size > 0) std::memcpy(grown.get(), buffer.get(), size);
        buffer = std::move(grown);
        while (size < wanted) {
            std::size_t got = 0;
            if (const SafeFile::Result read = file.read(reinterpret_cast<char*>(buffer.get() + size), wanted - size, got);
                !read.ok()) {
                problem = SafeFile::describe(read);
                return std::nullopt;
            }
            if (got == 0) break;
            size += got;
        }
        const std::span<const std::uint8_t> bytes(buffer.get(), size);
        if (size < wanted) break;  // the whole file
        if (std::memcmp(bytes.data(), "\x7f" "ELF", 4) != 0) break;  // no ELF file
        const std::uint64_t needed = Elf::bytesNeeded(bytes);
        if (needed != 0 && needed <= size) break;
        if (size >= kLargestFile) {
            problem = "it is larger than 1 GiB";
            return std::nullopt;
        }
        // Where its headers cannot tell, the whole file, in growing steps.
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(needed != 0 ? needed : size * 2, kLargestFile));
    }
    const std::span<const std::uint8_t> bytes(buffer.get(), size);
    bool notElf = false;
    const std::optional<Elf::Image> image = Elf::readImage(bytes, problem, notElf);
    foreign = notElf;
    if (!image) return std::nullopt;

    LibraryFile library;
    for (const Elf::Symbol& symbol : image->exports) {
        ExportedSymbol& entry = library.symbols.emplace_back();
        entry.name = symbol.name;
        entry.kind = kindText(symbol.kind);
        entry.readable = demangledName(symbol.name);
        if (symbol.kind != Elf::SymbolKind::ThreadLocal && !symbol.absolute) entry.offset = symbol.value;
        entry.size = symbol.size;
    }
    std::sort(library.symbols.begin(), library.symbols.end(),
              [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.name < b.name; });
    for (const Elf::Segment& segment : image->segments) {
        library.regions.push_back({segment.address, segment.memorySize, segment.readable, segment.executable});
    }
    return library;
}

std::vector<ExportedSymbol> exportedSymbols(void* handle, std::string& problem) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        problem = "the library is not loaded";
        return {};
    }
    bool foreign = false;
    std::optional<LibraryFile> file = readLibraryFile(map->l_name, problem, foreign);
    if (!file) return {};
    return std::move(file->symbols);
}

std::vector<LibraryFacts> libraryFacts(void*, std::string&) {
    return {};
}

}  // namespace Velmora::Sim
