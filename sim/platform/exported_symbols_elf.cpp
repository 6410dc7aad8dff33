#include "sim/platform/exported_symbols.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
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

}  // namespace

std::optional<LibraryFile> readLibraryFile(const std::string& path, std::string& problem, bool& foreign) {
    foreign = true;
    SafeFile::Reader file;
    if (const SafeFile::Result opened = file.open(path); !opened.ok()) {
        problem = SafeFile::describe(opened);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t done = bytes.size();
        if (done == kLargestFile) {
            problem = "it is larger than 1 GiB";
            return std::nullopt;
        }
        bytes.resize(std::min(kLargestFile, std::max<std::size_t>(done * 2, 1 << 16)));
        std::size_t count = 0;
        if (const SafeFile::Result read = file.read(reinterpret_cast<char*>(bytes.data() + done), bytes.size() - done, count);
            !read.ok()) {
            problem = SafeFile::describe(read);
            return std::nullopt;
        }
        bytes.resize(done + count);
        if (count == 0) break;
    }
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
