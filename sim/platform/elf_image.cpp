/*
 * Checks that a 64-bit little-endian ELF shared object's bytes hold tables the system's loader can
 * walk without leaving the file, and lists what it exports. bytesNeeded reads only the program
 * headers to tell how long a prefix of the file a reading needs. readImage checks the file header,
 * collects the loadable segments into an Image, then uses Reader::offsetOf to turn each address
 * the dynamic section gives into a file offset before any read there. It sizes the dynamic symbol
 * table from the GNU or System V hash table and the relocations, checks the relocations,
 * constructors and destructors against that count and the segments, and last copies out the
 * exported symbols. Bytes and fits keep every offset and sum from running past the bytes or
 * wrapping.
 */
#include "sim/platform/elf_image.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace Velmora::Sim::Elf {
namespace {

// The numbers of the ELF format this reader needs (as <elf.h> names them), so
// that it builds where there is no <elf.h>.
constexpr std::uint16_t kSharedObject = 3;  // ET_DYN
constexpr std::uint32_t kLoad = 1, kDynamic = 2;
constexpr std::uint32_t kExecute = 1, kWrite = 2, kRead = 4;
constexpr std::int64_t kNull = 0, kNeeded = 1, kPltRelocationsSize = 2, kSysvHash = 4, kStrings = 5, kSymbols = 6,
                       kRela = 7, kRelaSize = 8, kRelaEntry = 9, kStringsSize = 10, kSymbolEntry = 11, kInit = 12,
                       kFini = 13, kRel = 17, kRelSize = 18, kRelEntry = 19, kPltRelocationKind = 20,
                       kPltRelocations = 23, kInitArray = 25, kFiniArray = 26, kInitArraySize = 27,
                       kFiniArraySize = 28, kGnuHash = 0x6ffffef5, kVersionOfSymbols = 0x6ffffff0;
constexpr std::size_t kHeaderSize = 64, kProgramHeaderSize = 56, kDynamicEntrySize = 16, kSymbolSize = 24;
constexpr std::uint16_t kUndefinedSection = 0, kAbsoluteSection = 0xfff1;
constexpr unsigned kGlobal = 1, kWeak = 2, kUnique = 10;
constexpr unsigned kDefaultVisibility = 0, kProtectedVisibility = 3;
constexpr unsigned kObject = 1, kFunction = 2, kCommon = 5, kThreadLocal = 6, kIndirectFunction = 10;
// A loader looks at no more program headers than this, nor a dynamic section longer.
constexpr std::uint64_t kMostProgramHeaders = 4096;

// A view over the given bytes; has() is the only bounds check, and at() relies on a caller having
// made it.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool has(std::uint64_t offset, std::uint64_t size) const {
        // Compares offset first so that the subtraction cannot wrap: with 100 bytes, has(90, 20)
        // asks whether 20 <= 10 and fails.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    // Little-endian, only where has(offset, N).
    template <class T>
    T at(std::uint64_t offset) const {
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Byte i goes to bits 8*i and up, so the bytes 0x34, 0x12 read as a std::uint16_t give
            // 0x1234.
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(bytes_[offset + i]) << (8 * i)));
        }
        return value;
    }
    std::uint64_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// Whether [start, start + size) lies within [0, limit), without computing start + size; with limit
// UINT64_MAX it rejects ranges whose end would wrap, as start 2^64 - 8 with size 16 (16 <= 7
// fails).
bool fits(std::uint64_t start, std::uint64_t size, std::uint64_t limit) {
    return start <= limit && size <= limit - start;
}

// Holds references, so it must not outlive the Bytes and Image it was made from; readImage makes
// it once the segments are collected.
struct Reader {
    const Bytes& file;
    const Image& image;

    // The file offset of `size` bytes at `address`, when all of them are one
    // segment's bytes in the file (not its zeros past them).
    std::optional<std::uint64_t> offsetOf(std::uint64_t address, std::uint64_t size) const {
        // The first segment in file order that holds the whole range wins. Example: a segment at
        // address 0x1000 with fileOffset 0x400 and fileSize 0x200 maps address 0x1100, size 16, to
        // offset 0x500; a range reaching into its zero-filled tail gives nullopt.
        for (const Segment& segment : image.segments) {
            if (address < segment.address) continue;
            const std::uint64_t inside = address - segment.address;
            if (fits(inside, size, segment.fileSize)) return segment.fileOffset + inside;
        }
        return std::nullopt;
    }
};

// Indirect functions count as functions and common symbols as objects; every other ELF type is
// Other.
SymbolKind kindOf(unsigned type) {
    switch (type) {
        case kFunction:
        case kIndirectFunction: return SymbolKind::Function;
        case kObject:
        case kCommon: return SymbolKind::Object;
        case kThreadLocal: return SymbolKind::ThreadLocal;
        default: return SymbolKind::Other;
    }
}

// The number of entries of the dynamic symbol table, from the GNU hash table:
// past the highest symbol that any bucket reaches, following its chain to its end.
std::optional<std::uint64_t> countFromGnuHash(const Reader& reader, std::uint64_t address) {
    // The GNU header is four 32-bit words: bucket count, index of the first hashed symbol, Bloom
    // filter word count, and a shift this reader does not need.
    const auto header = reader.offsetOf(address, 16);
    if (!header) return std::nullopt;
    const Bytes& file = reader.file;
    const std::uint32_t bucketCount = file.at<std::uint32_t>(*header);
    const std::uint32_t firstHashed = file.at<std::uint32_t>(*header + 4);
    const std::uint32_t bloomWords = file.at<std::uint32_t>(*header + 8);
    // Bloom filter words are 8 bytes each in a 64-bit file, and the buckets follow them.
    const std::uint64_t bucketsAddress = address + 16 + std::uint64_t{bloomWords} * 8;
    const auto buckets = reader.offsetOf(bucketsAddress, std::uint64_t{bucketCount} * 4);
    if (!buckets) return std::nullopt;
    std::uint32_t highest = 0;
    for (std::uint32_t i = 0; i < bucketCount; ++i) {
        highest = std::max(highest, file.at<std::uint32_t>(*buckets + std::uint64_t{i} * 4));
    }
    // No bucket reaches a hashed symbol (an empty bucket holds 0), so only the unhashed ones
    // before firstHashed exist.
    if (highest < firstHashed) return std::uint64_t{firstHashed};  // nothing hashed
    const std::uint64_t chainsAddress = bucketsAddress + std::uint64_t{bucketCount} * 4;
    // Chain entry n belongs to symbol firstHashed + n, and an entry with its low bit set ends a
    // chain. Example: firstHashed 5, highest 9, and the low bit first set at symbol 11 give a
    // count of 12. The walk stops when it leaves the segment's file bytes, so its length is
    // bounded by the file.
    for (std::uint64_t index = highest;; ++index) {
        const auto hash = reader.offsetOf(chainsAddress + (index - firstHashed) * 4, 4);
        if (!hash) return std::nullopt;  // a chain that never ends runs off its segment
        if ((file.at<std::uint32_t>(*hash) & 1u) != 0) return index + 1;
    }
}

// One past the highest symbol a relocation table names; 0 when it names none
// or cannot be read (relocationsFit then says why).
std::uint64_t highestRelocatedSymbol(const Reader& reader, std::uint64_t address, std::uint64_t size,
                                     std::uint64_t entrySize) {
    // Entries are 16 bytes (REL) or 24 (RELA); both keep the target at offset 0 and the info word
    // at 8, whose high half is the symbol index and low half the relocation type.
    if (size == 0 || (entrySize != 16 && entrySize != 24) || size % entrySize != 0) return 0;
    const auto table = reader.offsetOf(address, size);
    if (!table) return 0;
    std::uint64_t highest = 0;
    for (std::uint64_t at = *table; at < *table + size; at += entrySize) {
        const auto info = reader.file.at<std::uint64_t>(at + 8);
        // Entries of type 0 are skipped. Example: info (7 << 32) | 6 names symbol 7, so highest
        // becomes at least 8.
        if ((info & 0xffffffffu) != 0) highest = std::max(highest, (info >> 32) + 1);
    }
    return highest;
}

// Each relocation of a table writes to an address of the library, and the
// loader trusts both: every target must lie in a loaded segment and every
// symbol it names in the table.
bool relocationsFit(const Reader& reader, std::uint64_t address, std::uint64_t size, std::uint64_t entrySize,
                    std::uint64_t symbolCount) {
    // No table at all passes; a present one fails on an unknown entry size, a size that is not a
    // whole number of entries, or bytes not all in the file.
    if (size == 0) return true;
    if (entrySize != 16 && entrySize != 24) return false;
    if (size % entrySize != 0) return false;
    const auto table = reader.offsetOf(address, size);
    if (!table) return false;
    for (std::uint64_t at = *table; at < *table + size; at += entrySize) {
        const auto target = reader.file.at<std::uint64_t>(at);
        const auto info = reader.file.at<std::uint64_t>(at + 8);
        // A target may lie in a segment's zero-filled tail (memorySize, not fileSize), but all 8
        // bytes written must fall in one segment.
        const bool inSegment = std::any_of(reader.image.segments.begin(), reader.image.segments.end(),
                                           [&](const Segment& s) { return target >= s.address && fits(target - s.address, 8, s.memorySize); });
        // Type 0 entries are not checked; any other must hit a segment and name a symbol below
        // symbolCount.
        if ((info & 0xffffffffu) != 0 && (!inSegment || (info >> 32) >= symbolCount)) return false;
    }
    return true;
}

}  // namespace

// A range split across two adjacent segments fails, since each segment is tested on its own.
bool Image::holds(std::uint64_t address, std::uint64_t size, bool code) const {
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& segment) {
        return (code ? segment.executable : segment.readable) && address >= segment.address &&
               fits(address - segment.address, size, segment.memorySize);
    });
}

// Reads the program header table's offset (byte 32), entry size (54) and count (56). Example: 9
// headers at 64 end at 568, and a loaded segment at offset 0x2000 of 0x500 bytes raises the answer
// to 0x2500.
std::uint64_t bytesNeeded(std::span<const std::uint8_t> start) {
    const Bytes file(start);
    if (!file.has(0, kHeaderSize) || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0) return 0;
    const auto headers = file.at<std::uint64_t>(32);
    const auto headerCount = file.at<std::uint16_t>(56);
    if (file.at<std::uint16_t>(54) != kProgramHeaderSize || headerCount > kMostProgramHeaders ||
        !file.has(headers, std::uint64_t{headerCount} * kProgramHeaderSize)) {
        return 0;
    }
    std::uint64_t needed = headers + std::uint64_t{headerCount} * kProgramHeaderSize;
    for (std::uint64_t i = 0; i < headerCount; ++i) {
        const std::uint64_t at = headers + i * kProgramHeaderSize;
        if (file.at<std::uint32_t>(at) != kLoad) continue;
        const auto offset = file.at<std::uint64_t>(at + 8);
        const auto size = file.at<std::uint64_t>(at + 32);
        // A segment whose end would wrap makes the answer 0, the whole file.
        if (!fits(offset, size, UINT64_MAX)) return 0;
        needed = std::max(needed, offset + size);
    }
    return needed;
}

std::optional<Image> readImage(std::span<const std::uint8_t> bytes, std::string& problem, bool& notElf) {
    const Bytes file(bytes);
    // Set before any other check, so callers can tell bytes that are not ELF at all from an ELF
    // file that is broken.
    notElf = !file.has(0, 4) || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0;
    if (notElf) {
        problem = "it is not an ELF file";
        return std::nullopt;
    }
    // Byte 4 of the identification is the class (2 for 64-bit), byte 5 the data encoding (1 for
    // little-endian).
    if (!file.has(0, kHeaderSize) || file.data()[4] != 2 || file.data()[5] != 1) {
        problem = "it is not a 64-bit little-endian ELF file";
        return std::nullopt;
    }
    // The file type at byte 16 must be a shared object.
    if (file.at<std::uint16_t>(16) != kSharedObject) {
        problem = "it is not a shared library";
        return std::nullopt;
    }
    const auto headers = file.at<std::uint64_t>(32);
    const auto headerSize = file.at<std::uint16_t>(54);
    const auto headerCount = file.at<std::uint16_t>(56);
    if (headerSize != kProgramHeaderSize || headerCount > kMostProgramHeaders ||
        !file.has(headers, std::uint64_t{headerCount} * kProgramHeaderSize)) {
        problem = "its program headers lie outside the file";
        return std::nullopt;
    }

    Image image;
    std::optional<std::uint64_t> dynamicAddress;
    std::uint64_t dynamicSize = 0;
    for (std::uint64_t i = 0; i < headerCount; ++i) {
        const std::uint64_t at = headers + i * kProgramHeaderSize;
        const auto type = file.at<std::uint32_t>(at);
        const auto flags = file.at<std::uint32_t>(at + 4);
        if (type == kLoad) {
            // Fields of a 64-bit program header: address at 16, memory size at 40, file offset at
            // 8, file size at 32, in Segment's order.
            Segment segment{file.at<std::uint64_t>(at + 16), file.at<std::uint64_t>(at + 40),
                            file.at<std::uint64_t>(at + 8),  file.at<std::uint64_t>(at + 32),
                            (flags & kRead) != 0,            (flags & kWrite) != 0,
                            (flags & kExecute) != 0};
            // Mapped past the file's end, its pages would fault when touched.
            if (!file.has(segment.fileOffset, segment.fileSize) || segment.fileSize > segment.memorySize ||
                !fits(segment.address, segment.memorySize, UINT64_MAX)) {
                problem = "a segment of it lies past the end of the file";
                return std::nullopt;
            }
            image.segments.push_back(segment);
        } else if (type == kDynamic) {
            // With more than one dynamic header, the last one read is used.
            dynamicAddress = file.at<std::uint64_t>(at + 16);
            dynamicSize = file.at<std::uint64_t>(at + 32);
        }
    }
    if (image.segments.empty() || !dynamicAddress) {
        problem = "it has no dynamic section";
        return std::nullopt;
    }
    const Reader reader{file, image};
    // The loader reads the dynamic section where it is loaded, up to its first DT_NULL.
    const auto dynamic = reader.offsetOf(*dynamicAddress, kDynamicEntrySize);
    if (!dynamic || dynamicSize < kDynamicEntrySize) {
        problem = "its dynamic section lies outside the file";
        return std::nullopt;
    }
    // Entry sizes and the PLT relocation kind start at the RELA and REL defaults, used when the
    // dynamic section gives none.
    std::uint64_t symbolTable = 0, stringTable = 0, stringsSize = 0, symbolSize = 0, gnuHash = 0, sysvHash = 0;
    std::uint64_t rela = 0, relaSize = 0, relaEntry = 24, rel = 0, relSize = 0, relEntry = 16, plt = 0, pltSize = 0;
    std::uint64_t pltKind = kRela, versions = 0;
    std::vector<std::uint64_t> needed, codeAddresses;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> arrays;  // (address, size) of init and fini arrays
    std::uint64_t initArray = 0, finiArray = 0, initArraySize = 0, finiArraySize = 0;
    bool ended = false;
    for (std::uint64_t read = 0; read < dynamicSize; read += kDynamicEntrySize) {
        // Each entry where its address lies: a later one may lie in another segment than the first.
        const auto at = reader.offsetOf(*dynamicAddress + read, kDynamicEntrySize);
        // Running off the file's bytes, like reaching dynamicSize, leaves ended false and the file
        // rejected.
        if (!at) break;
        const auto tag = static_cast<std::int64_t>(file.at<std::uint64_t>(*at));
        const auto value = file.at<std::uint64_t>(*at + 8);
        if (tag == kNull) {
            ended = true;
            break;
        }
        switch (tag) {
            case kSymbols: symbolTable = value; break;
            case kStrings: stringTable = value; break;
            case kStringsSize: stringsSize = value; break;
            case kSymbolEntry: symbolSize = value; break;
            case kGnuHash: gnuHash = value; break;
            case kSysvHash: sysvHash = value; break;
            // Each needed library is a string table offset, kept to be checked once the string
            // table is known.
            case kNeeded: needed.push_back(value); break;
            case kRela: rela = value; break;
            case kRelaSize: relaSize = value; break;
            case kRelaEntry: relaEntry = value; break;
            case kRel: rel = value; break;
            case kRelSize: relSize = value; break;
            case kRelEntry: relEntry = value; break;
            case kPltRelocations: plt = value; break;
            case kPltRelocationsSize: pltSize = value; break;
            case kPltRelocationKind: pltKind = value; break;
            case kInit:
            case kFini: codeAddresses.push_back(value); break;
            case kInitArray: initArray = value; break;
            case kFiniArray: finiArray = value; break;
            case kInitArraySize: initArraySize = value; break;
            case kFiniArraySize: finiArraySize = value; break;
            case kVersionOfSymbols: versions = value; break;
            default: break;
        }
    }
    if (!ended) {
        problem = "its dynamic section has no end within the file";
        return std::nullopt;
    }
    const auto strings = reader.offsetOf(stringTable, stringsSize);
    if (symbolTable == 0 || stringTable == 0 || stringsSize == 0 || !strings) {
        problem = "it has no readable dynamic string table";
        return std::nullopt;
    }
    if (symbolSize != kSymbolSize) {
        problem = "its dynamic symbol table has entries of an unknown size";
        return std::nullopt;
    }
    // The text at `name` of the string table, whole within it.
    const auto textAt = [&](std::uint64_t name) -> std::optional<std::string> {
        if (name >= stringsSize) return std::nullopt;
        const auto* start = reinterpret_cast<const char*>(file.data() + *strings + name);
        const std::size_t length = strnlen(start, stringsSize - name);
        if (length == stringsSize - name) return std::nullopt;
        return std::string(start, length);
    };
    // The loader reads every name it looks up to its NUL without a bound.
    if (file.data()[*strings + stringsSize - 1] != 0) {
        problem = "its dynamic string table does not end with a NUL";
        return std::nullopt;
    }
    for (const std::uint64_t name : needed) {
        if (!textAt(name)) {
            problem = "a library it needs is named outside its string table";
            return std::nullopt;
        }
    }
    std::optional<std::uint64_t> count;
    // When both hash tables are present only the GNU one is read.
    if (gnuHash != 0) {
        count = countFromGnuHash(reader, gnuHash);
        // A GNU table with nothing hashed (a library that exports nothing) ends no
        // chain, so it does not tell how many symbols follow; the relocations name
        // the undefined ones the loader will read, and those must be counted.
        if (count) {
            for (const auto& [address, size, entrySize] : {std::tuple{rela, relaSize, relaEntry},
                                                           std::tuple{rel, relSize, relEntry},
                                                           std::tuple{plt, pltSize, std::uint64_t{pltKind == kRel ? 16u : 24u}}}) {
                count = std::max(*count, highestRelocatedSymbol(reader, address, size, entrySize));
            }
        }
    } else if (sysvHash != 0) {
        // The System V hash table: buckets and chains, the chains one per symbol.
        if (const auto table = reader.offsetOf(sysvHash, 8)) {
            const std::uint64_t buckets = file.at<std::uint32_t>(*table);
            const std::uint64_t chains = file.at<std::uint32_t>(*table + 4);
            if (reader.offsetOf(sysvHash, 8 + (buckets + chains) * 4)) count = chains;
        }
    }
    if (!count) {
        problem = "its symbol hash table lies outside the file";
        return std::nullopt;
    }
    const auto symbols = reader.offsetOf(symbolTable, *count * kSymbolSize);
    // Capping the count at the file's size over 24 keeps the table's byte size within the file's
    // size.
    if (*count > file.size() / kSymbolSize || !symbols) {
        problem = "its dynamic symbol table lies outside the file";
        return std::nullopt;
    }
    // Each symbol's version is a 2-byte entry, one per symbol.
    if (versions != 0 && !reader.offsetOf(versions, *count * 2)) {
        problem = "its symbol versions lie outside the file";
        return std::nullopt;
    }
    if (!relocationsFit(reader, rela, relaSize, relaEntry, *count) ||
        !relocationsFit(reader, rel, relSize, relEntry, *count) ||
        !relocationsFit(reader, plt, pltSize, pltKind == kRel ? 16 : 24, *count)) {
        problem = "its relocations lie outside the file or its segments";
        return std::nullopt;
    }
    for (const auto& [address, size] : {std::pair{initArray, initArraySize}, std::pair{finiArray, finiArraySize}}) {
        // Init and fini arrays hold 8-byte pointers and must lie whole in one readable segment.
        if (size != 0 && (size % 8 != 0 || !image.holds(address, size, false))) {
            problem = "its constructors or destructors lie outside its segments";
            return std::nullopt;
        }
    }
    for (const std::uint64_t address : codeAddresses) {
        // DT_INIT and DT_FINI must point into an executable segment.
        if (!image.holds(address, 1, true)) {
            problem = "its constructors or destructors lie outside its code";
            return std::nullopt;
        }
    }

    for (std::uint64_t i = 0; i < *count; ++i) {
        // Fields of a 64-bit symbol: name offset at 0, info at 4 (binding in the high nibble, type
        // in the low), visibility in the low 2 bits of byte 5, section index at 6, value at 8,
        // size at 16.
        const std::uint64_t at = *symbols + i * kSymbolSize;
        const auto nameAt = file.at<std::uint32_t>(at);
        const unsigned info = file.data()[at + 4];
        const unsigned visibility = file.data()[at + 5] & 3u;
        const auto section = file.at<std::uint16_t>(at + 6);
        const auto value = file.at<std::uint64_t>(at + 8);
        const unsigned binding = info >> 4, type = info & 0xfu;
        // The loader reads the name of every symbol a relocation names, and
        // calls an indirect function's resolver while it loads.
        if (nameAt >= stringsSize ||
            (type == kIndirectFunction && section != kUndefinedSection && !image.holds(value, 1, true))) {
            problem = "its dynamic symbol table has a broken entry";
            return std::nullopt;
        }
        // Undefined or nameless symbols are imports or placeholders, not exports.
        if (section == kUndefinedSection || nameAt == 0) continue;
        if (binding != kGlobal && binding != kWeak && binding != kUnique) continue;
        if (visibility != kDefaultVisibility && visibility != kProtectedVisibility) continue;
        // A version node's own name is an absolute symbol: not something the library defines.
        if (section == kAbsoluteSection && type == kObject && value == 0) continue;
        const std::optional<std::string> name = textAt(nameAt);
        // textAt always has a value here: nameAt is below stringsSize and the table ends with a
        // NUL.
        if (name->empty()) continue;  // nothing can look it up
        // Absolute when its section is SHN_ABS, the only case where value is not relative to the
        // load address.
        image.exports.push_back(
            {*name, kindOf(type), section == kAbsoluteSection, value, file.at<std::uint64_t>(at + 16)});
    }
    return image;
}

}  // namespace Velmora::Sim::Elf
