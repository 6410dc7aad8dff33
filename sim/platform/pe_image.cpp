/*
 * Reads a PE image from a byte span, checking every read. readImage checks the signatures and the
 * optional header's magic, copies the section table into a Layout that maps RVAs to file offsets,
 * reads the named exports, and, when there is a resource directory, walks down to the first
 * version resource and parses its VS_VERSION_INFO block tree. All reads go through Bytes, whose
 * bounds checks give nullopt. A failure stops the whole read with one sentence in `problem`.
 */
#include "sim/platform/pe_image.h"

#include <algorithm>
#include <cstring>

namespace Velmora::Sim::Pe {
namespace {

// Indexes into the optional header's data directory array.
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kCodeSection = 0x00000020;     // IMAGE_SCN_CNT_CODE
constexpr std::uint32_t kExecutableSection = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint32_t kReadableSection = 0x40000000;    // IMAGE_SCN_MEM_READ
// The first word of the root block's value when it holds a fixed version structure.
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// An export's name or a forwarder longer than this is taken for a broken table:
// it bounds the work a hostile table of many names can ask for.
constexpr std::size_t kLongestName = 4096;

// One row of the section table, with only the fields the reads here use.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;  // its extent in memory
    std::uint32_t rawOffset = 0;
    std::uint32_t rawSize = 0;      // its bytes in the file; the rest of its extent is zeros
    std::uint32_t characteristics = 0;
};

// The file's bytes, read only after a bounds check.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Subtracts only after checking offset, so offset + size never wraps: on a 100-byte file,
    // offset 10 with size 2^64-5 fails because the size exceeds the 90 bytes left.
    bool has(std::uint64_t offset, std::uint64_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!has(offset, 2)) return std::nullopt;
        // Little-endian, whatever the host's byte order.
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!has(offset, 4)) return std::nullopt;
        return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    std::uint64_t size() const { return bytes_.size(); }
    // Only where has(offset, size).
    std::span<const std::uint8_t> at(std::uint64_t offset, std::uint64_t size) const {
        // Callers check has(offset, size) first, so both casts are exact.
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }

private:
    // A view only: the caller's bytes must outlive this object.
    std::span<const std::uint8_t> bytes_;
};

// Where the image's addresses (RVAs) are in the file.
struct Layout {
    // A reference, so the Layout must not outlive the Bytes it was built with.
    const Bytes& file;
    std::vector<Section> sections;

    // Returns the first section, in table order, whose extent holds rva. The extent is the virtual
    // size, or the raw size when that is zero. Subtracting after the >= test keeps the comparison
    // from wrapping.
    const Section* sectionOf(std::uint32_t rva) const {
        for (const Section& section : sections) {
            const std::uint32_t extent = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
            if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) return &section;
        }
        return nullptr;
    }

    // The file offset of `size` bytes at `rva`, when all of them are in one
    // section's bytes in the file.
    std::optional<std::uint64_t> offsetOf(std::uint32_t rva, std::uint64_t size) const {
        const Section* section = sectionOf(rva);
        if (section == nullptr) return std::nullopt;
        // A section may have fewer bytes in the file than its extent. With virtualSize 0x2000,
        // rawSize 0x1000, and 0x1000 bytes asked 0x800 into it, the extent test passes (0x1800
        // left) but the raw test fails (0x800 left). The min keeps rawSize - inside from wrapping
        // when inside is past the raw bytes.
        const std::uint64_t inside = rva - section->virtualAddress;
        const std::uint64_t extent = section->virtualSize != 0 ? section->virtualSize : section->rawSize;
        if (size > extent - inside || size > std::uint64_t{section->rawSize} - std::min<std::uint64_t>(inside, section->rawSize)) {
            return std::nullopt;
        }
        const std::uint64_t offset = std::uint64_t{section->rawOffset} + inside;
        // The raw offset and size come from the file too and may point past its end.
        if (!file.has(offset, size)) return std::nullopt;
        return offset;
    }

    // The NUL-terminated text at `rva`, within its section's bytes in the file.
    std::optional<std::string> textAt(std::uint32_t rva) const {
        const Section* section = sectionOf(rva);
        if (section == nullptr) return std::nullopt;
        const std::uint64_t inside = rva - section->virtualAddress;
        // Text beyond the section's file bytes would be zeros with no bytes behind them, so it
        // gives nullopt.
        if (inside >= section->rawSize) return std::nullopt;
        const std::uint64_t offset = std::uint64_t{section->rawOffset} + inside;
        if (!file.has(offset, 1)) return std::nullopt;
        // Scans at most kLongestName characters plus the NUL. With no NUL before the limit, the
        // section's end or the file's end, the result is nullopt.
        const std::uint64_t available =
            std::min({std::uint64_t{section->rawSize} - inside, std::uint64_t{kLongestName + 1}, file.size() - offset});
        const std::span<const std::uint8_t> bytes = file.at(offset, available);
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        if (end == bytes.end()) return std::nullopt;
        return std::string(bytes.begin(), end);
    }
};

struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

std::uint64_t align4(std::uint64_t offset) {
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    return (offset + 3) & ~std::uint64_t{3};
}

// UTF-16LE to UTF-8; what is not a character becomes U+FFFD.
std::string utf8Of(const std::vector<std::uint16_t>& units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // The byte count follows the value: one below 0x80, two below 0x800, three below 0x10000,
        // four above; a surrogate pair reaches at most 0x10FFFF.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// One block of a version resource: length, value length, type, key, value,
// children, each part 32-bit aligned from the resource's start.
struct VersionBlock {
    std::uint64_t end = 0;  // past its last byte
    std::string key;
    std::uint16_t type = 0;      // 1: the value is text
    std::uint64_t value = 0;     // where its value starts
    std::uint64_t valueSize = 0;  // in bytes, within the block
    std::uint64_t children = 0;  // where its first child starts
};

// Reads the block at `at`, whose declared length must end by `limit`. The header's three u16 reads
// are checked, so a block cut short gives nullopt. The key runs to a NUL that must lie inside the
// block.
std::optional<VersionBlock> versionBlockAt(const Bytes& resource, std::uint64_t at, std::uint64_t limit) {
    const auto length = resource.u16(at);
    const auto valueLength = resource.u16(at + 2);
    const auto type = resource.u16(at + 4);
    // A length under 6 cannot hold even the header.
    if (!length || !valueLength || !type || *length < 6 || *length > limit - at) return std::nullopt;
    VersionBlock block;
    block.end = at + *length;
    block.type = *type;
    std::vector<std::uint16_t> key;
    std::uint64_t cursor = at + 6;
    for (;; cursor += 2) {
        if (cursor + 2 > block.end) return std::nullopt;
        // The dereference holds: cursor + 2 <= block.end <= limit, and limit lies within the
        // resource.
        const std::uint16_t unit = *resource.u16(cursor);
        if (unit == 0) break;
        key.push_back(unit);
    }
    block.key = utf8Of(key);
    // Value and children start at the next 4-byte boundary, counted from the resource's start, but
    // never past the block's end.
    block.value = std::min(align4(cursor + 2), block.end);
    // A text's length counts UTF-16 units, anything else's bytes; writers
    // disagree on the final NUL, so the value is held to the block.
    const std::uint64_t declared = *type == 1 ? std::uint64_t{*valueLength} * 2 : *valueLength;
    // A text valueLength of 5 means 10 bytes; with only 8 left in the block, valueSize is 8.
    block.valueSize = std::min(declared, block.end - block.value);
    block.children = std::min(align4(block.value + block.valueSize), block.end);
    return block;
}

// The blocks directly inside `parent`.
std::vector<VersionBlock> childrenOf(const Bytes& resource, const VersionBlock& parent) {
    std::vector<VersionBlock> children;
    // Reads children while a six-byte header still fits. A broken child ends the list there and
    // keeps those before it. Each next child starts at the 4-byte boundary after the previous
    // one's end.
    for (std::uint64_t at = parent.children; at + 6 <= parent.end;) {
        const std::optional<VersionBlock> child = versionBlockAt(resource, at, parent.end);
        if (!child) break;
        children.push_back(*child);
        at = align4(child->end);
    }
    return children;
}

std::string textValueOf(const Bytes& resource, const VersionBlock& block) {
    std::vector<std::uint16_t> units;
    // Reads UTF-16 units up to the first NUL or the value's end; an odd last byte is dropped.
    for (std::uint64_t at = block.value; at + 2 <= block.value + block.valueSize; at += 2) {
        const std::uint16_t unit = *resource.u16(at);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return utf8Of(units);
}

// The root must be keyed VS_VERSION_INFO. Only the first StringFileInfo's first table is read,
// keeping each entry in file order, duplicates included.
std::optional<VersionResource> parseVersion(std::span<const std::uint8_t> bytes, std::string& problem) {
    const Bytes resource(bytes);
    const std::optional<VersionBlock> root = versionBlockAt(resource, 0, bytes.size());
    if (!root || root->key != "VS_VERSION_INFO") {
        problem = "its version resource is not a VS_VERSION_INFO block";
        return std::nullopt;
    }
    VersionResource version;
    // 52 bytes is the fixed structure's size; without it, or without the signature, fileVersion
    // and productVersion keep their defaults.
    if (root->valueSize >= 52 && resource.u32(root->value) == kFixedInfoSignature) {
        const auto parts = [&](std::uint64_t at) {
            // Each version is two 32-bit words, high then low, each split into 16-bit halves:
            // 0x00010002 and 0x00030004 give 1, 2, 3, 4.
            const std::uint32_t high = *resource.u32(at);
            const std::uint32_t low = *resource.u32(at + 4);
            return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
                                                static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
        };
        // The file version's words start 8 bytes into the value and the product version's 16.
        version.fileVersion = parts(root->value + 8);
        version.productVersion = parts(root->value + 16);
    }
    for (const VersionBlock& info : childrenOf(resource, *root)) {
        if (info.key != "StringFileInfo") continue;
        const std::vector<VersionBlock> tables = childrenOf(resource, info);
        if (tables.empty()) continue;
        version.stringTableKey = tables.front().key;
        for (const VersionBlock& entry : childrenOf(resource, tables.front())) {
            version.strings.emplace_back(entry.key, textValueOf(resource, entry));
        }
        break;
    }
    return version;
}

// The data entry of the first version resource, down the resource tree's
// three levels (type, name, language). Offsets in the tree count from its start.
std::optional<std::span<const std::uint8_t>> versionResourceBytes(const Layout& layout, DataDirectory directory,
                                                                  std::string& problem) {
    // 16 bytes is one directory table's header; it must lie within a section's file bytes.
    const auto treeStart = layout.offsetOf(directory.rva, 16);
    if (!treeStart) {
        problem = "its resource directory lies outside the file";
        return std::nullopt;
    }
    // sectionOf is not null here, because offsetOf just found the same section.
    const Section& section = *layout.sectionOf(directory.rva);
    const std::uint64_t inside = directory.rva - section.virtualAddress;
    // The tree is its own Bytes, running from the directory to the end of the section's file
    // bytes, so its internal offsets are checked against that slice.
    const Bytes tree(layout.file.at(*treeStart, std::min<std::uint64_t>(section.rawSize - inside, layout.file.size() - *treeStart)));
    // The entry of a table that names `id` (or its first, without one): where
    // it leads, when that is what the level expects (a further table, or the
    // data); nullopt when the table holds no such entry; `broken` when the
    // table cannot be read or the entry leads elsewhere.
    bool broken = false;
    const auto entryOf = [&tree, &broken](std::uint64_t table, bool wantTable,
                                          std::optional<std::uint32_t> id) -> std::optional<std::uint64_t> {
        // A table's header ends with its counts of named and id entries; the 8-byte entries follow
        // from offset 16.
        const auto named = tree.u16(table + 12);
        const auto ids = tree.u16(table + 14);
        const std::uint64_t count = named && ids ? std::uint64_t{*named} + *ids : 0;
        if (!named || !ids || !tree.has(table + 16, count * 8)) {
            broken = true;
            return std::nullopt;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t name = *tree.u32(table + 16 + i * 8);
            const std::uint32_t target = *tree.u32(table + 16 + i * 8 + 4);
            // When an id is sought, named entries, whose high bit is set, are skipped; without an
            // id the first entry is taken.
            if (id && ((name & 0x80000000u) != 0 || name != *id)) continue;
            // A target's high bit marks a further table, and its low 31 bits are the offset within
            // the tree.
            if (((target & 0x80000000u) != 0) != wantTable) {
                broken = true;
                return std::nullopt;
            }
            return std::uint64_t{target & 0x7FFFFFFFu};
        }
        return std::nullopt;
    };
    // Each level is looked at once, at a fixed depth: a tree that loops back is read no further.
    const auto names = entryOf(0, true, kVersionResourceType);
    // A readable root with no entry of the version type is no error: the empty span tells
    // readImage there is nothing to parse.
    if (!names && !broken) return std::span<const std::uint8_t>{};  // no version resource
    // Whatever the name or language, the first entry is taken.
    const auto languages = names ? entryOf(*names, true, std::nullopt) : std::nullopt;
    const auto data = languages ? entryOf(*languages, false, std::nullopt) : std::nullopt;
    // A data entry begins with the data's RVA and size. These are image addresses, not tree
    // offsets, so they go back through the layout.
    const auto dataRva = data ? tree.u32(*data) : std::nullopt;
    const auto dataSize = data ? tree.u32(*data + 4) : std::nullopt;
    // Any failure below the type level lands here, whether an entry was broken or just absent.
    if (!dataRva || !dataSize) {
        problem = "its version resource's entry is broken";
        return std::nullopt;
    }
    const auto offset = layout.offsetOf(*dataRva, *dataSize);
    if (!offset) {
        problem = "its version resource lies outside the file";
        return std::nullopt;
    }
    return layout.file.at(*offset, *dataSize);
}

bool readExports(const Layout& layout, DataDirectory directory, Image& image, std::string& problem) {
    // 40 bytes is the export directory's fixed size; the u32 reads below, at offsets up to 36, lie
    // within it, so their dereferences hold.
    const auto table = layout.offsetOf(directory.rva, 40);
    if (!table) {
        problem = "its export directory lies outside the file";
        return false;
    }
    const Bytes& file = layout.file;
    const std::uint32_t nameRva = *file.u32(*table + 12);
    const std::uint32_t functionCount = *file.u32(*table + 20);
    const std::uint32_t nameCount = *file.u32(*table + 24);
    const std::uint32_t functionsRva = *file.u32(*table + 28);
    const std::uint32_t namesRva = *file.u32(*table + 32);
    const std::uint32_t ordinalsRva = *file.u32(*table + 36);
    // A zero name RVA means no name.
    if (nameRva != 0) {
        const auto name = layout.textAt(nameRva);
        if (!name) {
            problem = "its export directory's name lies outside the file";
            return false;
        }
        image.exportName = *name;
    }
    // Only exports with names are listed; with no names, the function table is never read.
    if (nameCount == 0) return true;
    // The sizes are computed in 64 bits, so a count near 2^32 cannot wrap the product.
    const auto functions = layout.offsetOf(functionsRva, std::uint64_t{functionCount} * 4);
    const auto names = layout.offsetOf(namesRva, std::uint64_t{nameCount} * 4);
    const auto ordinals = layout.offsetOf(ordinalsRva, std::uint64_t{nameCount} * 2);
    if (!functions || !names || !ordinals) {
        problem = "its export tables lie outside the file";
        return false;
    }
    image.exports.reserve(nameCount);
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        // The ordinal table gives each name's index into the function table; an index past
        // functionCount ends the read.
        const std::uint16_t index = *file.u16(*ordinals + std::uint64_t{i} * 2);
        const auto name = layout.textAt(*file.u32(*names + std::uint64_t{i} * 4));
        if (index >= functionCount || !name) {
            problem = "its export table has a broken entry";
            return false;
        }
        Export& entry = image.exports.emplace_back();
        entry.name = *name;
        entry.rva = *file.u32(*functions + std::uint64_t{index} * 4);
        // An export whose address lies inside the export directory itself is a forwarder: its RVA
        // points at text naming the target, not at code.
        if (entry.rva >= directory.rva && entry.rva - directory.rva < directory.size) {
            const auto target = layout.textAt(entry.rva);
            if (!target) {
                problem = "its export table has a broken forwarder";
                return false;
            }
            entry.forwardedTo = *target;
        } else if (const Section* section = layout.sectionOf(entry.rva)) {
            entry.inCode = (section->characteristics & (kCodeSection | kExecutableSection)) != 0;
        }
    }
    return true;
}

}  // namespace

std::optional<Image> readImage(std::span<const std::uint8_t> bytes, std::string& problem) {
    const Bytes file(bytes);
    // The DOS header holds the PE header's offset at 0x3C; the signatures at offset 0 and at that
    // offset must both match.
    const auto peOffset = file.u32(0x3C);
    if (file.u16(0) != 0x5A4D || !peOffset || file.u32(*peOffset) != 0x00004550) {
        problem = "it is not a PE file";
        return std::nullopt;
    }
    // The COFF header follows the 4-byte signature: the section count is 2 bytes in, the optional
    // header's size 16 bytes in, and the optional header starts after the COFF header's 20 bytes.
    const std::uint64_t coff = std::uint64_t{*peOffset} + 4;
    const auto sectionCount = file.u16(coff + 2);
    const auto optionalSize = file.u16(coff + 16);
    const std::uint64_t optional = coff + 20;
    const auto magic = file.u16(optional);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) {
        problem = "its PE headers are cut short";
        return std::nullopt;
    }
    Image image;
    image.is64Bit = *magic == 0x20B;
    // The data directory count is 92 bytes into the optional header for PE32 and 108 for PE32+,
    // and it must lie inside the declared optional header.
    const std::uint64_t directoryCountAt = optional + (image.is64Bit ? 108 : 92);
    const auto directoryCount = file.u32(directoryCountAt);
    if (!directoryCount || directoryCountAt + 4 > optional + *optionalSize) {
        problem = "its PE headers are cut short";
        return std::nullopt;
    }
    // A directory past the count, past the optional header or past the file reads as zero, which
    // callers take as absent.
    const auto directory = [&](std::uint32_t index) {
        const std::uint64_t at = directoryCountAt + 4 + std::uint64_t{index} * 8;
        if (index >= *directoryCount || at + 8 > optional + *optionalSize || !file.has(at, 8)) return DataDirectory{};
        return DataDirectory{*file.u32(at), *file.u32(at + 4)};
    };

    Layout layout{file, {}};
    const std::uint64_t sectionTable = optional + *optionalSize;
    // Each section row is 40 bytes; the whole table is checked once, so the reads in the loop need
    // no checks of their own.
    if (!file.has(sectionTable, std::uint64_t{*sectionCount} * 40)) {
        problem = "its section table lies outside the file";
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = sectionTable + std::uint64_t{i} * 40;
        // Fields by offset: virtual size at 8, address at 12, raw size at 16, raw offset at 20,
        // characteristics at 36.
        const Section& section = layout.sections.emplace_back(Section{
            *file.u32(at + 12), *file.u32(at + 8), *file.u32(at + 20), *file.u32(at + 16), *file.u32(at + 36)});
        // The public section uses the same extent rule as sectionOf: the virtual size, or the raw
        // size when that is zero.
        image.sections.push_back({section.virtualAddress, section.virtualSize != 0 ? section.virtualSize : section.rawSize,
                                  (section.characteristics & kReadableSection) != 0,
                                  (section.characteristics & kExecutableSection) != 0});
    }

    // Exports are read before resources; a failure in either leaves `problem` set and returns no
    // image.
    if (const DataDirectory exports = directory(kExportDirectory); exports.rva != 0) {
        if (!readExports(layout, exports, image, problem)) return std::nullopt;
    }
    if (const DataDirectory resources = directory(kResourceDirectory); resources.rva != 0) {
        const auto bytesOfVersion = versionResourceBytes(layout, resources, problem);
        if (!bytesOfVersion) return std::nullopt;
        // An empty span leaves version unset.
        if (!bytesOfVersion->empty()) {
            image.version = parseVersion(*bytesOfVersion, problem);
            if (!image.version) return std::nullopt;
        }
    }
    return image;
}

std::string versionText(const std::array<std::uint16_t, 4>& parts) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

}  // namespace Velmora::Sim::Pe
