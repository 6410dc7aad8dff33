#include "sim/platform/exported_symbols.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "sim/platform/demangled_name.h"

namespace Velmora::Sim {
namespace {

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The loaded library as its program headers describe it.
struct MappedLibrary {
    std::uintptr_t base = 0;  // where its addresses 0.. were mapped
    std::vector<Range> readable;
    const ElfW(Dyn)* dynamic = nullptr;
    std::size_t dynamicCount = 0;

    bool contains(std::uintptr_t address, std::size_t size) const {
        return std::any_of(readable.begin(), readable.end(), [&](const Range& range) {
            return address >= range.begin && address <= range.end && size <= range.end - address;
        });
    }

    // A pointer of the dynamic section: the dynamic linker may have moved it to
    // where the library is mapped, or left it relative to the library's base.
    std::optional<std::uintptr_t> resolve(std::uintptr_t pointer, std::size_t size) const {
        if (contains(pointer, size)) return pointer;
        if (pointer <= UINTPTR_MAX - base && contains(base + pointer, size)) return base + pointer;
        return std::nullopt;
    }

    template <class T>
    std::optional<T> read(std::uintptr_t address) const {
        if (!contains(address, sizeof(T))) return std::nullopt;
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof(T));
        return value;
    }
};

struct Search {
    const void* dynamicSection;  // the link map's, which names the library
    MappedLibrary found;
    bool matched = false;
};

int findLibrary(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    MappedLibrary library;
    library.base = info->dlpi_addr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_R) != 0) {
            library.readable.push_back({info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz});
        }
        if (header.p_type == PT_DYNAMIC) {
            library.dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
            library.dynamicCount = header.p_memsz / sizeof(ElfW(Dyn));
        }
    }
    if (library.dynamic == nullptr || library.dynamic != search.dynamicSection) return 0;
    search.found = std::move(library);
    search.matched = true;
    return 1;
}

// The number of entries of the dynamic symbol table, from the GNU hash table:
// past the highest symbol that any bucket reaches, following its chain to its end.
std::optional<std::size_t> countFromGnuHash(const MappedLibrary& library, std::uintptr_t table) {
    const auto bucketCount = library.read<std::uint32_t>(table);
    const auto firstHashed = library.read<std::uint32_t>(table + 4);
    const auto bloomWords = library.read<std::uint32_t>(table + 8);
    if (!bucketCount || !firstHashed || !bloomWords) return std::nullopt;
    const std::uintptr_t buckets = table + 16 + std::uintptr_t{*bloomWords} * sizeof(ElfW(Addr));
    const std::uintptr_t chains = buckets + std::uintptr_t{*bucketCount} * 4;
    if (!library.contains(buckets, std::size_t{*bucketCount} * 4)) return std::nullopt;
    std::uint32_t highest = 0;
    for (std::uint32_t i = 0; i < *bucketCount; ++i) {
        highest = std::max(highest, *library.read<std::uint32_t>(buckets + std::uintptr_t{i} * 4));
    }
    if (highest < *firstHashed) return std::size_t{*firstHashed};  // nothing hashed
    for (std::uint32_t index = highest;; ++index) {
        const auto hash = library.read<std::uint32_t>(chains + std::uintptr_t{index - *firstHashed} * 4);
        if (!hash) return std::nullopt;
        if ((*hash & 1u) != 0) return std::size_t{index} + 1;
    }
}

std::string kindOf(unsigned char info) {
    switch (ELF64_ST_TYPE(info)) {
        case STT_FUNC:
        case STT_GNU_IFUNC: return "function";
        case STT_OBJECT:
        case STT_COMMON: return "object";
        case STT_TLS: return "thread-local";
        default: return "other";
    }
}

}  // namespace

std::vector<ExportedSymbol> exportedSymbols(void* handle, std::string& problem) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        problem = "the library is not loaded";
        return {};
    }
    Search search{map->l_ld, {}};
    dl_iterate_phdr(findLibrary, &search);
    if (!search.matched) {
        problem = "the library's dynamic section was not found";
        return {};
    }
    const MappedLibrary& library = search.found;

    std::uintptr_t symbolTable = 0, stringTable = 0, gnuHash = 0, sysvHash = 0;
    std::size_t stringsSize = 0, symbolSize = sizeof(ElfW(Sym));
    for (std::size_t i = 0; i < library.dynamicCount; ++i) {
        const auto entry = library.read<ElfW(Dyn)>(reinterpret_cast<std::uintptr_t>(library.dynamic + i));
        if (!entry || entry->d_tag == DT_NULL) break;
        switch (entry->d_tag) {
            case DT_SYMTAB: symbolTable = entry->d_un.d_ptr; break;
            case DT_STRTAB: stringTable = entry->d_un.d_ptr; break;
            case DT_STRSZ: stringsSize = entry->d_un.d_val; break;
            case DT_SYMENT: symbolSize = entry->d_un.d_val; break;
            case DT_GNU_HASH: gnuHash = entry->d_un.d_ptr; break;
            case DT_HASH: sysvHash = entry->d_un.d_ptr; break;
            default: break;
        }
    }
    const auto symbols = library.resolve(symbolTable, sizeof(ElfW(Sym)));
    const auto strings = library.resolve(stringTable, stringsSize);
    // An entry size beyond any ELF's would only be a malformed library's.
    const bool sensibleEntries = symbolSize >= sizeof(ElfW(Sym)) && symbolSize <= 256;
    if (symbolTable == 0 || stringTable == 0 || !symbols || !strings || !sensibleEntries) {
        problem = "the library has no readable dynamic symbol table";
        return {};
    }
    std::optional<std::size_t> count;
    if (gnuHash != 0) {
        if (const auto table = library.resolve(gnuHash, 16)) count = countFromGnuHash(library, *table);
    } else if (sysvHash != 0) {
        // The System V hash table's second word is the number of symbols.
        if (const auto table = library.resolve(sysvHash, 8)) {
            if (const auto chains = library.read<std::uint32_t>(*table + 4)) count = *chains;
        }
    }
    if (!count || !library.contains(*symbols, *count * symbolSize)) {
        problem = "the size of the library's dynamic symbol table cannot be told";
        return {};
    }

    std::vector<ExportedSymbol> exported;
    for (std::size_t i = 0; i < *count; ++i) {
        const ElfW(Sym) symbol = *library.read<ElfW(Sym)>(*symbols + i * symbolSize);
        const unsigned char binding = ELF64_ST_BIND(symbol.st_info);
        const unsigned char visibility = ELF64_ST_VISIBILITY(symbol.st_other);
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= stringsSize) continue;
        if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
        if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
        // A version node's own name is an absolute symbol: not something the library defines.
        if (symbol.st_shndx == SHN_ABS && ELF64_ST_TYPE(symbol.st_info) == STT_OBJECT && symbol.st_value == 0) continue;
        const char* name = reinterpret_cast<const char*>(*strings + symbol.st_name);
        const std::size_t length = strnlen(name, stringsSize - symbol.st_name);
        if (length == stringsSize - symbol.st_name) continue;  // runs off the table
        ExportedSymbol& entry = exported.emplace_back();
        entry.name.assign(name, length);
        entry.kind = kindOf(symbol.st_info);
        entry.readable = demangledName(entry.name);
    }
    std::sort(exported.begin(), exported.end(),
              [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.name < b.name; });
    return exported;
}

std::vector<LibraryFacts> libraryFacts(void*, std::string&) {
    return {};
}

}  // namespace Velmora::Sim
