// Damaged plug-in libraries through the real velmora-sim: made from a real
// built plug-in (cut short, bytes changed in its dynamic section, symbol
// table, string table or record) and fixture libraries whose constructors or
// destructors crash or end the process. Each gives one line on standard error
// and status 1, never a signal; `play` refuses a damaged record in one line
// too. The library files are located by their section headers, apart from
// the reader under test.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/text_lines.h"

namespace {

// A library's bytes and where its dynamic tables and plug-in record are in them.
struct LibraryBytes {
    std::string bytes;

    template <class T>
    T& at(std::uint64_t offset) {
        EXPECT_LE(offset + sizeof(T), bytes.size());
        return *reinterpret_cast<T*>(bytes.data() + offset);
    }
    const Elf64_Shdr* section(const std::string& name) {
        const auto& header = at<Elf64_Ehdr>(0);
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header.e_shoff);
        const char* names = bytes.data() + sections[header.e_shstrndx].sh_offset;
        for (int i = 0; i < header.e_shnum; ++i) {
            if (name == names + sections[i].sh_name) return &sections[i];
        }
        ADD_FAILURE() << "no section " << name;
        return nullptr;
    }
    // The file offset of an address, through the section that holds it.
    std::uint64_t offsetOf(std::uint64_t address) {
        const auto& header = at<Elf64_Ehdr>(0);
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header.e_shoff);
        for (int i = 0; i < header.e_shnum; ++i) {
            const Elf64_Shdr& s = sections[i];
            if (s.sh_type != SHT_NOBITS && s.sh_addr != 0 && address >= s.sh_addr && address < s.sh_addr + s.sh_size) {
                return s.sh_offset + (address - s.sh_addr);
            }
        }
        ADD_FAILURE() << "no section holds " << address;
        return 0;
    }
    Elf64_Dyn& dynamicEntry(Elf64_Sxword tag) {
        const Elf64_Shdr* dynamic = section(".dynamic");
        for (std::uint64_t at = dynamic->sh_offset; at < dynamic->sh_offset + dynamic->sh_size; at += sizeof(Elf64_Dyn)) {
            if (this->at<Elf64_Dyn>(at).d_tag == tag) return this->at<Elf64_Dyn>(at);
        }
        ADD_FAILURE() << "no dynamic entry " << tag;
        return at<Elf64_Dyn>(section(".dynamic")->sh_offset);
    }
    Elf64_Sym& symbol(const std::string& name) {
        const Elf64_Shdr* symbols = section(".dynsym");
        const Elf64_Shdr* strings = section(".dynstr");
        for (std::uint64_t at = symbols->sh_offset; at < symbols->sh_offset + symbols->sh_size; at += sizeof(Elf64_Sym)) {
            if (name == bytes.data() + strings->sh_offset + this->at<Elf64_Sym>(at).st_name) return this->at<Elf64_Sym>(at);
        }
        ADD_FAILURE() << "no symbol " << name;
        return at<Elf64_Sym>(symbols->sh_offset);
    }
    // The relocation that fills the pointer `field` bytes into the record.
    Elf64_Rela& recordRelocation(std::uint64_t field) {
        const std::uint64_t target = symbol("exports").st_value + field;
        const Elf64_Shdr* relocations = section(".rela.dyn");
        for (std::uint64_t at = relocations->sh_offset; at < relocations->sh_offset + relocations->sh_size;
             at += sizeof(Elf64_Rela)) {
            if (this->at<Elf64_Rela>(at).r_offset == target) return this->at<Elf64_Rela>(at);
        }
        ADD_FAILURE() << "no relocation of the record's field at " << field;
        return at<Elf64_Rela>(relocations->sh_offset);
    }
    void flipAll(const std::string& sectionName) {
        const Elf64_Shdr* s = section(sectionName);
        for (std::uint64_t i = 0; i < s->sh_size; ++i) bytes[s->sh_offset + i] = static_cast<char>(~bytes[s->sh_offset + i]);
    }
};

constexpr std::uint64_t kDisplayName = 24, kCreateEntry = 48, kReleaseEntry = 56;

struct Damage {
    std::string name;
    std::function<void(LibraryBytes&)> change;
    std::string says;        // in the one line, after "velmora-sim: "
    bool playRefuses = true;  // `play` refuses it in one line too (else only `info` is asked)
};

class DamagedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* sim = std::getenv("VELMORA_SIM");
        program = sim ? sim : BUILT_VELMORA_SIM;
    }

    // The program's exit status, -SIGNAL when a signal ended it.
    int run(const std::string& arguments) {
        const std::string command =
            "'" + program + "' " + arguments + " >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
        const int status = std::system(command.c_str());
        out = readFileBytes(dir.file("stdout"));
        err = readFileBytes(dir.file("stderr"));
        if (WIFEXITED(status) && WEXITSTATUS(status) > 128) return -(WEXITSTATUS(status) - 128);  // as the shell tells it
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    TempDir dir;
    std::string program;
    std::string out;
    std::string err;
};

TEST_F(DamagedLibraryTest, EachGivesOneLineAndStatusOneNeverASignal) {
    const std::string original = readFileBytes(quellixPluginPath());
    const std::vector<Damage> cases{
        {"cut to its headers", [](LibraryBytes& l) { l.bytes.resize(64); }, "cannot load "},
        {"cut inside its code",
         [](LibraryBytes& l) {
             const Elf64_Shdr* text = l.section(".text");
             l.bytes.resize(text->sh_offset + text->sh_size / 2);
         },
         "a segment of it lies past the end of the file"},
        {"its last page cut", [](LibraryBytes& l) { l.bytes.resize(l.section(".data")->sh_offset + 1); },
         "a segment of it lies past the end of the file"},
        {"string table moved away", [](LibraryBytes& l) { l.dynamicEntry(DT_STRTAB).d_un.d_ptr = 0x7ff000000000; },
         "it has no readable dynamic string table"},
        {"symbol table moved away", [](LibraryBytes& l) { l.dynamicEntry(DT_SYMTAB).d_un.d_ptr += 0x7ff000000000; },
         "its dynamic symbol table lies outside the file"},
        {"hash table moved away", [](LibraryBytes& l) { l.dynamicEntry(DT_GNU_HASH).d_un.d_ptr = 0x10000000000; },
         "its symbol hash table lies outside the file"},
        {"string table larger than the file", [](LibraryBytes& l) { l.dynamicEntry(DT_STRSZ).d_un.d_val = 1ull << 40; },
         "it has no readable dynamic string table"},
        {"relocations run past the file", [](LibraryBytes& l) { l.dynamicEntry(DT_RELASZ).d_un.d_val = 1ull << 30; },
         "its relocations lie outside the file or its segments"},
        {"a relocation writes far away",
         [](LibraryBytes& l) { l.recordRelocation(kDisplayName).r_offset = 0x7ff000000000; },
         "its relocations lie outside the file or its segments"},
        {"the dynamic section flipped", [](LibraryBytes& l) { l.flipAll(".dynamic"); }, "cannot load "},
        {"the symbol table flipped", [](LibraryBytes& l) { l.flipAll(".dynsym"); },
         "its dynamic symbol table has a broken entry"},
        {"the string table flipped", [](LibraryBytes& l) { l.flipAll(".dynstr"); }, "cannot load "},
        {"the record's symbol points far away", [](LibraryBytes& l) { l.symbol("exports").st_value = 0x7ff000000000; },
         "is not a usable plug-in: its `exports` record is not a whole record in the library"},
        {"the record's symbol names no text", [](LibraryBytes& l) { l.symbol("exports").st_name = 0x7fffffff; },
         "its dynamic symbol table has a broken entry"},
        {"the record's name changed",
         [](LibraryBytes& l) {
             const Elf64_Shdr* strings = l.section(".dynstr");
             l.bytes[strings->sh_offset + l.symbol("exports").st_name + 1] = 'X';
         },
         "is not a Velmora plug-in: it has no `exports` record"},
        {"the record's version", [](LibraryBytes& l) { l.at<std::int32_t>(l.offsetOf(l.symbol("exports").st_value)) = -1; },
         "is built for host API version -1, this host runs version 95"},
        {"the record's display name points far away",
         [](LibraryBytes& l) { l.recordRelocation(kDisplayName).r_addend = 0x3fff0000000; },
         "is not a usable plug-in: a text of its record does not lie in the library"},
        {"the record's createEntry points at its data",
         [](LibraryBytes& l) {
             l.recordRelocation(kCreateEntry).r_addend = static_cast<Elf64_Sxword>(l.symbol("exports").st_value);
         },
         "is not a usable plug-in: its record's createEntry or releaseEntry is not its code"},
        {"the record's releaseEntry points far away",
         [](LibraryBytes& l) { l.recordRelocation(kReleaseEntry).r_addend = 0x3fff0000000; },
         "is not a usable plug-in: its record's createEntry or releaseEntry is not its code"},
    };
    writeFileBytes(dir.file("short.scenario"), "mode online\n");
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryBytes library{original};
        c.change(library);
        const std::string path = dir.file("Damaged.so");
        writeFileBytes(path, library.bytes);
        EXPECT_EQ(run("info '" + path + "'"), 1) << err;
        EXPECT_EQ(out, "");
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
        EXPECT_TRUE(err.starts_with("velmora-sim: ")) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        if (c.playRefuses) {
            EXPECT_EQ(run("play '" + dir.file("short.scenario") + "' --plugin '" + path + "' --workdir '" +
                          dir.path().string() + "'"),
                      1)
                << err;
            EXPECT_EQ(linesOf(err).size(), 1u) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        }
    }
}

TEST_F(DamagedLibraryTest, ALibraryThatCrashesOrEndsTheProcessIsNamedWithWhatItWasDoing) {
    struct Case {
        std::string path;
        std::string happened;
    };
    const std::vector<Case> cases{
        {FIXTURE_CONSTRUCTOR_SEGV, "crashed while loading: SIGSEGV (Segmentation fault)"},
        {FIXTURE_CONSTRUCTOR_ABORT, "crashed while loading: SIGABRT (Aborted)"},
        {FIXTURE_CONSTRUCTOR_EXIT, "ended the program while loading: exit status 0"},
        {FIXTURE_DESTRUCTOR_SEGV, "crashed while unloading: SIGSEGV (Segmentation fault)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(run("info '" + c.path + "'"), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "velmora-sim: " + c.path + " " + c.happened + "\n");
    }
    // With others: the one that crashed is named, and the rest of the report is not given half.
    EXPECT_EQ(run("info '" + quellixPluginPath() + "' '" + FIXTURE_CONSTRUCTOR_SEGV + "'"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "velmora-sim: " + std::string(FIXTURE_CONSTRUCTOR_SEGV) +
                       " crashed while loading: SIGSEGV (Segmentation fault)\n");
}

// The copy that describes is waited for, not the pipe it reports through: a
// process the library started and that holds the pipe open does not hold `info`.
TEST_F(DamagedLibraryTest, AProcessTheLibraryStartedDoesNotHoldInfo) {
    const std::string fifo = dir.file("hold");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open for writing while the test runs: the holder reads until it is closed.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // A hang ends after a minute (timeout's status 124), and the holder with the test.
    ::setenv("FIXTURE_HOLD", fifo.c_str(), 1);
    const std::string command = "timeout 60 '" + program + "' info '" + FIXTURE_HOLDER + "' >'" + dir.file("stdout") +
                                "' 2>'" + dir.file("stderr") + "'";
    const int status = std::system(command.c_str());
    ::unsetenv("FIXTURE_HOLD");
    ::close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "124: info waited for the library's process";
    EXPECT_TRUE(readFileBytes(dir.file("stdout")).starts_with("plug-in " + std::string(FIXTURE_HOLDER) + "\n"));
    EXPECT_EQ(readFileBytes(dir.file("stderr")), "");
}

}  // namespace
