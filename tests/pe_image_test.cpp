// A PE file's export table and version resource, read from its bytes: a small
// DLL made here, then the same cut short and made hostile in every way the
// reader must survive (run under the sanitizers, a read outside the bytes fails).
#include "sim/platform/pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Velmora::Sim::Pe::readImage;

// The bytes of a PE file, written at chosen offsets.
struct FileBytes {
    // Writes past the end grow the vector, and any gap is filled with zeros.
    std::vector<std::uint8_t> bytes;

    // Little-endian, low byte first; only the low 16 bits of value are kept.
    void u16(std::size_t at, std::uint32_t value) {
        grow(at + 2);
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Two 16-bit halves, low half at the lower offset.
    void u32(std::size_t at, std::uint32_t value) {
        u16(at, value & 0xFFFF);
        u16(at + 2, value >> 16);
    }
    // ASCII text with a terminating zero byte.
    void text(std::size_t at, const std::string& value) {
        grow(at + value.size() + 1);
        for (std::size_t i = 0; i < value.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value[i]);
        bytes[at + value.size()] = 0;
    }
    void raw(std::size_t at, const std::vector<std::uint8_t>& value) {
        grow(at + value.size());
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Never shrinks, so a write at a low offset keeps later bytes.
    void grow(std::size_t size) {
        if (bytes.size() < size) bytes.resize(size);
    }
};

// A version resource block: length, value length, type, key, value, children, 32-bit aligned.
std::vector<std::uint8_t> block(const std::u16string& key, const std::vector<std::uint8_t>& value, std::uint16_t valueLength,
                                std::uint16_t type, const std::vector<std::vector<std::uint8_t>>& children = {}) {
    // The first 6 bytes are left for length, value length and type, filled in once the whole block
    // is built; the key follows as UTF-16LE with its terminator.
    std::vector<std::uint8_t> out(6);
    for (char16_t c : key + u'\0') {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // Rounds the size up to a multiple of 4: for example 38 becomes 40, while 24 stays 24.
    const auto pad = [&out] { out.resize((out.size() + 3) & ~std::size_t{3}); };
    pad();
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        pad();
        out.insert(out.end(), child.begin(), child.end());
    }
    // The length is written last so it covers the value and every child; no padding is added after
    // the final child.
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    out[2] = static_cast<std::uint8_t>(valueLength);
    out[3] = static_cast<std::uint8_t>(valueLength >> 8);
    out[4] = static_cast<std::uint8_t>(type);
    return out;
}

// UTF-16LE with a terminator; a character outside 16 bits comes out as its two surrogate units.
std::vector<std::uint8_t> utf16z(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text + u'\0') {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::vector<std::uint8_t> stringEntry(const std::u16string& key, const std::u16string& value) {
    // The value length counts UTF-16 units including the terminator, and type 1 marks a text
    // value.
    return block(key, utf16z(value), static_cast<std::uint16_t>(value.size() + 1), 1);
}

// The 52-byte fixed part: signature at 0, then the file version in two dwords at 8 and 12 and the
// product version at 16 and 20.
std::vector<std::uint8_t> versionResource() {
    std::vector<std::uint8_t> fixed(52);
    const auto put = [&fixed](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) fixed[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 0xFEEF04BD);
    put(8, 0x00010000);   // file 1.0.
    put(12, 0x000002D1);  //        0.721
    put(16, 0x00010002);  // product 1.2.
    put(20, 0x00030004);  //          3.4
    // The Comments value holds characters beyond ASCII, one needing a surrogate pair, so reading
    // it back exercises the UTF-16 decoding.
    const auto table = block(u"040904b0", {}, 0, 1,
                             {stringEntry(u"FileVersion", u"1.0.0.721"), stringEntry(u"InternalName", u"Quellix.dll"),
                              stringEntry(u"Comments", u"Gr\u00fc\u00dfe \U0001F697")});
    // The root's value is the fixed part, type 0 for binary, with its string table and an empty
    // variable block as children.
    return block(u"VS_VERSION_INFO", fixed, 52, 0,
                 {block(u"StringFileInfo", {}, 0, 1, {table}), block(u"VarFileInfo", {}, 0, 1)});
}

// Offsets of the made file's parts, for the hostile variants.
constexpr std::size_t kCoff = 0x44;
// The COFF header is 20 bytes, and the optional header follows it.
constexpr std::size_t kOptional = kCoff + 20;
// In a 64-bit optional header the data directories start at offset 112, 8 bytes each (RVA and
// size), so exports sit at +0 and resources at +16.
constexpr std::size_t kDirectories = kOptional + 112;
// The section table follows the 240-byte optional header, matching the size written at kCoff + 16.
constexpr std::size_t kSections = kOptional + 240;
constexpr std::size_t kDataFile = 0x400;  // .rdata at RVA 0x2000
constexpr std::size_t kExportDir = kDataFile;
constexpr std::size_t kResourceDir = kDataFile + 0x200;  // RVA 0x2200
// fileOf(0x2300) = 0x700, where the version data is written.
constexpr std::size_t kVersionData = kResourceDir + 0x100;

// Maps an .rdata RVA to its file offset: 0x2140 becomes 0x540; it is meaningful only for RVAs
// inside .rdata.
std::size_t fileOf(std::uint32_t rva) {
    return rva - 0x2000 + kDataFile;
}

// A 64-bit DLL with code in .text (RVA 0x1000) and its export table,
// resources and version resource in .rdata (RVA 0x2000).
FileBytes madeDll() {
    FileBytes f;
    // The DOS header's offset at 0x3C points to the PE signature at 0x40, with the COFF header
    // right after it.
    f.u16(0, 0x5A4D);
    f.u32(0x3C, 0x40);
    f.u32(0x40, 0x00004550);
    f.u16(kCoff, 0x8664);
    // Two sections, and an optional header of 240 bytes.
    f.u16(kCoff + 2, 2);
    f.u16(kCoff + 16, 240);
    f.u16(kOptional, 0x20B);
    // Sixteen data directory entries.
    f.u32(kOptional + 108, 16);
    f.u32(kDirectories + 0, 0x2000);  // exports
    f.u32(kDirectories + 4, 0x180);
    f.u32(kDirectories + 16, 0x2200);  // resources
    f.u32(kDirectories + 20, 0x400);
    const auto section = [&f](std::size_t i, const std::string& name, std::uint32_t rva, std::uint32_t size,
                              std::uint32_t raw, std::uint32_t flags) {
        // Each section header is 40 bytes: name, virtual size at 8, RVA at 12, raw size at 16, raw
        // offset at 20, flags at 36; virtual and raw size are kept equal.
        const std::size_t at = kSections + i * 40;
        f.text(at, name);
        f.u32(at + 8, size);
        f.u32(at + 12, rva);
        f.u32(at + 16, size);
        f.u32(at + 20, raw);
        f.u32(at + 36, flags);
    };
    section(0, ".text", 0x1000, 0x200, 0x200, 0x60000020);
    section(1, ".rdata", 0x2000, 0x800, kDataFile, 0x40000040);

    // Exports, by name: deleteMe and getPlugin code, exports data, Forwarded another DLL's.
    f.u32(kExportDir + 12, 0x2100);
    f.u32(kExportDir + 16, 1);
    f.u32(kExportDir + 20, 4);
    f.u32(kExportDir + 24, 4);
    f.u32(kExportDir + 28, 0x2040);
    f.u32(kExportDir + 32, 0x2060);
    f.u32(kExportDir + 36, 0x2080);
    // Name i (sorted as bytes: upper case first) is function i.
    const std::uint32_t functions[] = {0x2140, 0x1010, 0x2300, 0x1020};  // a forwarder, code, data, code
    // Each name RVA points at one of the strings written below.
    const std::uint32_t names[] = {0x2110, 0x2120, 0x2130, 0x2160};
    for (std::uint32_t i = 0; i < 4; ++i) {
        f.u32(fileOf(0x2040 + 4 * i), functions[i]);
        f.u32(fileOf(0x2060 + 4 * i), names[i]);
        // Ordinal i maps name i to function i.
        f.u16(fileOf(0x2080 + 2 * i), i);
    }
    f.text(fileOf(0x2100), "Quellix.dll");
    f.text(fileOf(0x2110), "Forwarded");
    f.text(fileOf(0x2120), "deleteMe");
    f.text(fileOf(0x2130), "exports");
    f.text(fileOf(0x2140), "KERNEL32.GetTickCount");  // inside the export directory: a forwarder's target
    f.text(fileOf(0x2160), "getPlugin");

    // The resource tree: type 16 (version) -> name 1 -> language 0x409 -> data.
    const auto directory = [&f](std::size_t at, std::uint32_t id, std::uint32_t target) {
        f.u16(at + 14, 1);
        f.u32(at + 16, id);
        f.u32(at + 20, target);
    };
    directory(kResourceDir, 16, 0x80000018);
    directory(kResourceDir + 0x18, 1, 0x80000030);
    directory(kResourceDir + 0x30, 0x409, 0x48);
    const std::vector<std::uint8_t> version = versionResource();
    // The data entry gives the version data's RVA and size.
    f.u32(kResourceDir + 0x48, 0x2300);
    f.u32(kResourceDir + 0x4C, static_cast<std::uint32_t>(version.size()));
    f.raw(kVersionData, version);
    // Grows the file to cover .rdata's full 0x800 raw bytes, to 0xC00.
    f.grow(kDataFile + 0x800);
    return f;
}

// The exports are expected in name order; an RVA inside .text counts as code, while 0x2300 in
// .rdata does not.
TEST(PeImage, ReadsTheExportTableAndTheVersionResource) {
    const FileBytes dll = madeDll();
    std::string problem;
    const auto image = readImage(dll.bytes, problem);
    ASSERT_TRUE(image) << problem;
    EXPECT_TRUE(image->is64Bit);
    EXPECT_EQ(image->exportName, "Quellix.dll");
    ASSERT_EQ(image->exports.size(), 4u);
    EXPECT_EQ(image->exports[0].name, "Forwarded");
    EXPECT_EQ(image->exports[0].forwardedTo, "KERNEL32.GetTickCount");
    EXPECT_EQ(image->exports[1].name, "deleteMe");
    EXPECT_TRUE(image->exports[1].inCode);
    EXPECT_EQ(image->exports[2].name, "exports");
    EXPECT_FALSE(image->exports[2].inCode);
    EXPECT_EQ(image->exports[2].rva, 0x2300u);
    EXPECT_EQ(image->exports[3].name, "getPlugin");
    EXPECT_TRUE(image->exports[3].inCode);

    ASSERT_TRUE(image->version);
    EXPECT_EQ(Velmora::Sim::Pe::versionText(image->version->fileVersion), "1.0.0.721");
    EXPECT_EQ(Velmora::Sim::Pe::versionText(image->version->productVersion), "1.2.3.4");
    EXPECT_EQ(image->version->stringTableKey, "040904b0");
    using Entry = std::pair<std::string, std::string>;
    EXPECT_EQ(image->version->strings, (std::vector<Entry>{{"FileVersion", "1.0.0.721"},
                                                           {"InternalName", "Quellix.dll"},
                                                           {"Comments", "Gr\u00fc\u00dfe \U0001F697"}}));
}

// Zero RVAs for both directories: the read still succeeds, with no export name, no exports and no
// version.
TEST(PeImage, AFileWithoutExportsOrResourcesHasNeither) {
    FileBytes dll = madeDll();
    dll.u32(kDirectories + 0, 0);
    dll.u32(kDirectories + 16, 0);
    std::string problem;
    const auto image = readImage(dll.bytes, problem);
    ASSERT_TRUE(image) << problem;
    EXPECT_EQ(image->exportName, "");
    EXPECT_TRUE(image->exports.empty());
    EXPECT_FALSE(image->version);
}

// A description, the change made to the good file, and the reason expected.
struct Hostile {
    const char* what;
    std::function<void(FileBytes&)> change;
    const char* problem;  // empty: it is still read, as far as it goes
};

class PeImageHostile : public ::testing::TestWithParam<Hostile> {};

// Under the sanitizer build any read outside the vector fails the test, whatever the result.
TEST_P(PeImageHostile, GivesAReasonAndReadsNothingOutsideTheFile) {
    FileBytes dll = madeDll();
    GetParam().change(dll);
    std::string problem;
    const auto image = readImage(dll.bytes, problem);
    // An empty expected reason means the file must still read.
    if (*GetParam().problem == '\0') {
        EXPECT_TRUE(image) << problem;
    } else {
        EXPECT_FALSE(image);
        EXPECT_EQ(problem, GetParam().problem);
    }
}

// Each case breaks one field of the good file, from the headers through the export tables to the
// resource tree and version blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeImageHostile,
    ::testing::Values(
        Hostile{"no MZ", [](FileBytes& f) { f.u16(0, 0x4D5A); }, "it is not a PE file"},
        Hostile{"PE header past the end", [](FileBytes& f) { f.u32(0x3C, 0xFFFFFFF0); }, "it is not a PE file"},
        Hostile{"unknown optional header", [](FileBytes& f) { f.u16(kOptional, 0x107); }, "its PE headers are cut short"},
        Hostile{"optional header too short for its directories", [](FileBytes& f) { f.u16(kCoff + 16, 100); },
                "its PE headers are cut short"},
        Hostile{"65535 sections", [](FileBytes& f) { f.u16(kCoff + 2, 0xFFFF); },
                "its section table lies outside the file"},
        Hostile{"a section's bytes past the end of the file",
                [](FileBytes& f) { f.u32(kSections + 40 + 20, 0x7FFFFFF0); },
                "its export directory lies outside the file"},
        Hostile{"a section larger than the file", [](FileBytes& f) { f.u32(kSections + 40 + 16, 0xFFFFFFFF); }, ""},
        Hostile{"export directory in no section", [](FileBytes& f) { f.u32(kDirectories, 0x90000000); },
                "its export directory lies outside the file"},
        Hostile{"four billion names", [](FileBytes& f) { f.u32(kExportDir + 24, 0xFFFFFFFF); },
                "its export tables lie outside the file"},
        Hostile{"name table past its section", [](FileBytes& f) { f.u32(kExportDir + 32, 0x27FE); },
                "its export tables lie outside the file"},
        Hostile{"an ordinal past the functions", [](FileBytes& f) { f.u16(fileOf(0x2082), 0xFFFF); },
                "its export table has a broken entry"},
        Hostile{"a name that never ends",
                [](FileBytes& f) {
                    // Moves the second name to 0x2700 and fills through the end of .rdata and the
                    // file (0xC00) with 'x', so the name has no terminator anywhere.
                    f.u32(fileOf(0x2064), 0x2700);
                    for (std::size_t i = fileOf(0x2700); i < fileOf(0x2800); ++i) f.bytes[i] = 'x';
                },
                "its export table has a broken entry"},
        Hostile{"export directory name outside", [](FileBytes& f) { f.u32(kExportDir + 12, 0x5000); },
                "its export directory's name lies outside the file"},
        Hostile{"resource tree with 65535 entries", [](FileBytes& f) { f.u16(kResourceDir + 14, 0xFFFF); },
                "its version resource's entry is broken"},
        Hostile{"resource tree that loops to its root", [](FileBytes& f) { f.u32(kResourceDir + 0x18 + 20, 0x80000000); },
                "its version resource's entry is broken"},
        Hostile{"version data past the file", [](FileBytes& f) { f.u32(kResourceDir + 0x4C, 0x10000000); },
                "its version resource lies outside the file"},
        Hostile{"version block longer than its data", [](FileBytes& f) { f.u16(kVersionData, 0xFFFF); },
                "its version resource is not a VS_VERSION_INFO block"},
        Hostile{"version block shorter than its header", [](FileBytes& f) { f.u16(kVersionData, 4); },
                "its version resource is not a VS_VERSION_INFO block"},
        Hostile{"a string's value length past its block", [](FileBytes& f) { f.u16(kVersionData + 2 + 0x5C + 0x24, 0xFFFF); },
                ""},
        Hostile{"no fixed numbers", [](FileBytes& f) { f.u32(kVersionData + 0x28, 0); }, ""}),
    [](const auto& row) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'.
        std::string name;
        for (const char c : std::string(row.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Every prefix of the file, and thousands of files with random bytes changed:
// each gives an image or a reason, and the sanitizer build sees no read outside.
TEST(PeImage, SurvivesEveryTruncationAndRandomDamage) {
    const FileBytes dll = madeDll();
    // Every prefix from zero bytes up: each must either read or give a non-empty reason.
    for (std::size_t size = 0; size < dll.bytes.size(); ++size) {
        std::string problem;
        const std::vector<std::uint8_t> cut(dll.bytes.begin(), dll.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        if (!readImage(cut, problem)) {
            EXPECT_FALSE(problem.empty()) << size;
        }
    }
    // A fixed seed makes every run damage the same bytes.
    std::mt19937 random(17);
    std::size_t read = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::vector<std::uint8_t> damaged = dll.bytes;
        // Between 1 and 8 changed bytes per round.
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Mostly where the structures are: the headers, the tables, the version resource.
            const std::size_t at = random() % 2 ? random() % 0x200 : kDataFile + random() % 0x300;
            damaged[at] = static_cast<std::uint8_t>(random());
        }
        std::string problem;
        if (readImage(damaged, problem)) {
            ++read;
        } else {
            EXPECT_FALSE(problem.empty());
        }
    }
    // Confirms the damage loop also reaches successful reads, not only rejections.
    EXPECT_GT(read, 0u) << "some damage leaves the file readable";
}

}  // namespace
