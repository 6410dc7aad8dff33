/*
 * Looks up what a library's file exports and where its loaded parts lie. find binary-searches the
 * name-sorted symbol list, and holds tests a span against each region in turn.
 */
#include "sim/platform/exported_symbols.h"

#include <algorithm>

namespace Velmora::Sim {

const ExportedSymbol* LibraryFile::find(const std::string& name) const {
    const auto it = std::lower_bound(symbols.begin(), symbols.end(), name,
                                     [](const ExportedSymbol& symbol, const std::string& key) { return symbol.name < key; });
    return it != symbols.end() && it->name == name ? &*it : nullptr;
}

bool LibraryFile::holds(std::uint64_t offset, std::uint64_t size, bool code) const {
    return std::any_of(regions.begin(), regions.end(), [&](const LibraryRegion& region) {
        // Subtracting rather than adding offset and size keeps a span near 2^64 from wrapping. For
        // example, a region at 0x1000 of size 0x200 holds offset 0x1100 with size 0x100: 0x100 <=
        // 0x200 and 0x100 <= 0x100.
        return (code ? region.code : region.readable) && offset >= region.offset &&
               offset - region.offset <= region.size && size <= region.size - (offset - region.offset);
    });
}

}  // namespace Velmora::Sim
