// The ELF reader on real libraries of this build, whole, cut short and with
// their headers and tables changed byte by byte. (What `info` makes of
// damaged plug-ins is checked through the program: damaged_library_test.)
#include "sim/platform/elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using Velmora::Sim::Elf::Image;
using Velmora::Sim::Elf::readImage;
using Velmora::Sim::Elf::SymbolKind;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string text = readFileBytes(path);
    return {text.begin(), text.end()};
}

std::optional<Image> read(const std::vector<std::uint8_t>& bytes, std::string& problem) {
    bool notElf = false;
    problem.clear();
    return readImage(bytes, problem, notElf);
}

const Velmora::Sim::Elf::Symbol* find(const Image& image, const std::string& name) {
    const auto it = std::find_if(image.exports.begin(), image.exports.end(),
                                 [&](const auto& symbol) { return symbol.name == name; });
    return it == image.exports.end() ? nullptr : &*it;
}

// The file's end of its last loaded segment: what a reading needs of it.
std::uint64_t endOfSegments(const Image& image) {
    std::uint64_t end = 0;
    for (const auto& segment : image.segments) end = std::max(end, segment.fileOffset + segment.fileSize);
    return end;
}

TEST(ElfImage, ReadsWhatEachKindOfSymbolIsAndWhereFromEitherHashTable) {
    for (const char* path : {FIXTURE_SYMBOLS_GNU, FIXTURE_SYMBOLS_SYSV}) {
        SCOPED_TRACE(path);
        std::string problem;
        const auto image = read(bytesOf(path), problem);
        ASSERT_TRUE(image) << problem;
        std::vector<std::string> names;
        for (const auto& symbol : image->exports) names.push_back(symbol.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"_ZN7fixture5twiceEi", "exportedFunction", "exportedObject",
                                                   "exportedPerThread", "protectedFunction", "weakFunction"}));
        const auto* function = find(*image, "exportedFunction");
        const auto* object = find(*image, "exportedObject");
        ASSERT_TRUE(function && object);
        EXPECT_EQ(function->kind, SymbolKind::Function);
        EXPECT_TRUE(image->holds(function->value, 1, true));
        EXPECT_EQ(object->kind, SymbolKind::Object);
        EXPECT_EQ(object->size, sizeof(int));
        EXPECT_TRUE(image->holds(object->value, object->size, false));
        EXPECT_FALSE(image->holds(object->value, object->size, true));
        EXPECT_EQ(find(*image, "exportedPerThread")->kind, SymbolKind::ThreadLocal);
    }
}

TEST(ElfImage, CutAnywhereBeforeItsLastSegmentEndsItIsRefusedAfterwardsReadTheSame) {
    const std::vector<std::uint8_t> whole = bytesOf(FIXTURE_SYMBOLS_GNU);
    std::string problem;
    const auto image = read(whole, problem);
    ASSERT_TRUE(image) << problem;
    const std::uint64_t needed = endOfSegments(*image);
    ASSERT_LT(needed, whole.size());  // the section headers come after
    // What the host reads of a library's file: its start says how much of it.
    EXPECT_EQ(Velmora::Sim::Elf::bytesNeeded(whole), needed);
    EXPECT_EQ(Velmora::Sim::Elf::bytesNeeded(std::span(whole).first(4096)), needed);
    EXPECT_EQ(Velmora::Sim::Elf::bytesNeeded(std::span(whole).first(63)), 0u);
    for (std::uint64_t size = 0; size <= whole.size(); size += size < 256 ? 1 : 61) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const auto got = read(cut, problem);
        if (size < needed) {
            EXPECT_FALSE(got);
            EXPECT_FALSE(problem.empty());
        } else {
            ASSERT_TRUE(got) << problem;
            EXPECT_EQ(got->exports.size(), image->exports.size());
        }
    }
}

// Each byte of its headers and dynamic tables changed in turn: never a read
// outside the bytes (the sanitizer build watches), a reason when refused.
TEST(ElfImage, EveryByteOfItsHeadersAndTablesChangedGivesAReadingOrAReason) {
    const std::vector<std::uint8_t> whole = bytesOf(FIXTURE_SYMBOLS_SYSV);
    std::string problem;
    const auto image = read(whole, problem);
    ASSERT_TRUE(image) << problem;
    // The headers and the first segment, where the dynamic symbol, string and hash tables lie.
    const std::uint64_t span = std::min<std::uint64_t>(image->segments.front().fileSize, 4096);
    std::size_t refused = 0;
    for (std::uint64_t at = 0; at < span; ++at) {
        for (const std::uint8_t change : {std::uint8_t{0xff}, std::uint8_t{0x80}}) {
            std::vector<std::uint8_t> damaged = whole;
            damaged[at] ^= change;
            const auto got = read(damaged, problem);
            if (!got) {
                ++refused;
                EXPECT_FALSE(problem.empty()) << at;
            }
        }
    }
    EXPECT_GT(refused, 50u);
}

// A dynamic section whose entries run from one segment into another is read
// where each entry's address lies: the second segment's bytes come from
// elsewhere in the file, and past the first segment's is the file's end.
TEST(ElfImage, TheDynamicSectionIsReadWhereEachEntryLiesAcrossSegments) {
    std::vector<std::uint8_t> file(0x100, 0);
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 0x7f, file[1] = 'E', file[2] = 'L', file[3] = 'F', file[4] = 2, file[5] = 1;
    put(16, 3, 2);      // a shared object
    put(32, 0x40, 8);   // its program headers
    put(54, 56, 2);
    put(56, 3, 2);
    const auto segment = [&](std::size_t header, std::uint32_t type, std::uint64_t offset, std::uint64_t address,
                             std::uint64_t size) {
        const std::size_t at = 0x40 + header * 56;
        put(at, type, 4);
        put(at + 4, 4, 4);  // readable
        put(at + 8, offset, 8);
        put(at + 16, address, 8);
        put(at + 32, size, 8);
        put(at + 40, size, 8);
    };
    segment(0, 1, 0, 0, 0x100);        // addresses 0..0x100: the whole file
    segment(1, 1, 0x40, 0x100, 0x40);  // addresses 0x100..0x140: the file's bytes at 0x40
    segment(2, 2, 0xf0, 0xf0, 0x100);  // the dynamic section, from the first segment's last entry on
    put(0xf0, 1, 8);                   // DT_NEEDED, to read on
    // Its next entries are the file's bytes at 0x40 (the first program
    // header): the second of them is zeros, its end; it names no tables.
    std::string problem;
    bool notElf = false;
    EXPECT_FALSE(readImage(file, problem, notElf));
    EXPECT_EQ(problem, "it has no readable dynamic string table");
}

TEST(ElfImage, WhatIsNoSixtyFourBitSharedObjectIsToldApart) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool notElf;
        std::string problem;
    };
    std::vector<std::uint8_t> thirtyTwo = bytesOf(FIXTURE_SYMBOLS_GNU);
    thirtyTwo[4] = 1;
    std::vector<std::uint8_t> program = bytesOf(FIXTURE_SYMBOLS_GNU);
    program[16] = 2;  // ET_EXEC
    const std::vector<Case> cases{
        {"empty", {}, true, "it is not an ELF file"},
        {"text", {'p', 'l', 'a', 'i', 'n', '\n'}, true, "it is not an ELF file"},
        {"the magic alone", {0x7f, 'E', 'L', 'F'}, false, "it is not a 64-bit little-endian ELF file"},
        {"32-bit", thirtyTwo, false, "it is not a 64-bit little-endian ELF file"},
        {"a program", program, false, "it is not a shared library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        bool notElf = false;
        EXPECT_FALSE(readImage(c.bytes, problem, notElf));
        EXPECT_EQ(notElf, c.notElf);
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
