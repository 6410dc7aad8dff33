/*
 * These tests drive the file routines of Velmora::SafeFile (reading, replacing, keeping an old
 * version, appending, taking a turn, creating and wording problems) against real files, links,
 * fifos, sockets and devices in temporary folders. Calls that could block on a fifo, or that
 * change the umask, a resource limit or the user, run under runInChild, so a hang or a
 * process-wide change stays in a child, which reports back through its output string and status.
 * plant builds the odd kinds of file, and a case is skipped when the machine cannot make one. Most
 * tests finish by checking temporariesIn, so a temporary left behind fails them. The crash tests
 * fork writers and kill them at random moments, then check that a replaced file is whole and that
 * an appended file lost no finished line.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_kinds.h"
#include "support/temp_dir.h"
#include "velmora/safe_file.h"

namespace {

namespace fs = std::filesystem;
using Velmora::SafeFile::Problem;
using Velmora::SafeFile::Result;
namespace SafeFile = Velmora::SafeFile;

// The whole file through a Reader, `chunk` bytes at a time.
Result readAll(const std::string& path, std::string& bytes, std::size_t chunk = 7) {
    SafeFile::Reader reader;
    Result result = reader.open(path);
    std::vector<char> buffer(chunk);
    bytes.clear();
    // count starts at 1 only so the loop is entered. The loop ends when a read hands back zero
    // bytes, which is the end of the file, or when open or a read fails. A failed open skips the
    // loop, so bytes stays empty.
    for (std::size_t count = 1; result.ok() && count > 0;) {
        result = reader.read(buffer.data(), buffer.size(), count);
        bytes.append(buffer.data(), count);
    }
    return result;
}

// Returns the text stored in the link, not the path it resolves to. With the error_code form,
// anything that is not a link gives an empty path instead of throwing.
std::string linkTarget(const std::string& path) {
    std::error_code error;
    return fs::read_symlink(path, error).string();
}

// A process id that no process has any more.
pid_t deadPid() {
    // The child exits at once and waitpid reaps it, so no process has its pid any more. The sweep
    // test uses it as a writer that no longer runs.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// An unset variable gives the fallback. A set one goes through atoi, so text that is not a number
// yields 0.
int envOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// stat follows links, so this is the inode of the file a link leads to. 0 marks a name that cannot
// be stat'ed. Tests compare inodes to tell a file written in place from one replaced by a new
// file.
ino_t inodeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ------------------------------------------------------------------ reading

struct OpenCase {
    const char* name;
    // Makes what stands at `path`; false when this machine cannot.
    std::function<bool(const TempDir&, const std::string& path)> make;
    // The Problem that both Reader::open and lookAt must report. With None, the whole of kBytes
    // must also come back.
    Problem problem;
};

// gtest calls this to name a failing parameter, so a failure shows the case name instead of the
// bytes of the std::function.
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

// CR LF endings and mixed content, so a read must hand back the bytes exactly as stored, with no
// line-ending change.
const std::string kBytes = "512.346\r\n3\r\n7\r\nW\r\n";

class ReaderTest : public ::testing::TestWithParam<OpenCase> {};

// Run in a child with an alarm: an open that blocks on a fifo fails the test instead of hanging it.
TEST_P(ReaderTest, OpensOnlyARegularFileAndNeverBlocks) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    if (!GetParam().make(dir, path)) GTEST_SKIP() << "this machine cannot make it";
    // The child reports as one string, "read problem|lookAt problem|bytes", because variables set
    // in a forked child never reach this process.
    const ChildOutcome child = runInChild(10, [&](int&) {
        std::string bytes;
        const Result result = readAll(path, bytes);
        // What stands at the name, as lookAt tells it, must agree.
        const Result looked = SafeFile::lookAt(path);
        return std::to_string(static_cast<int>(result.problem)) + "|" + std::to_string(static_cast<int>(looked.problem)) +
               "|" + bytes;
    });
    // If the child was ended by a signal, such as its alarm after an open blocked on a fifo,
    // nothing it printed counts, so the test stops here.
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    const std::string problem = std::to_string(static_cast<int>(GetParam().problem));
    // For the Fifo case the expected text is the Fifo number twice and an empty byte part, since
    // nothing may be read.
    const std::string expected = problem + "|" + problem + "|" + (GetParam().problem == Problem::None ? kBytes : "");
    EXPECT_EQ(child.output, expected);
}

// Links are followed. A link to a regular file reads as that file, a dangling link is Missing, and
// a link to a fifo reports Fifo. Each instance is named after its case, for example
// AtTheName/ReaderTest.OpensOnlyARegularFileAndNeverBlocks/Fifo.
INSTANTIATE_TEST_SUITE_P(
    AtTheName, ReaderTest,
    ::testing::Values(
        OpenCase{"RegularFile", [](const TempDir&, const std::string& path) { writeFileBytes(path, kBytes); return true; }, Problem::None},
        OpenCase{"LinkToARegularFile",
                 [](const TempDir& dir, const std::string& path) {
                     // The link text is relative, so it resolves against the folder holding the
                     // link, not the working directory.
                     writeFileBytes(dir.file("real.txt"), kBytes);
                     fs::create_symlink("real.txt", path);
                     return true;
                 },
                 Problem::None},
        OpenCase{"Nothing", [](const TempDir&, const std::string&) { return true; }, Problem::Missing},
        OpenCase{"LinkToNothing",
                 [](const TempDir&, const std::string& path) { fs::create_symlink("gone.txt", path); return true; }, Problem::Missing},
        OpenCase{"Directory", [](const TempDir&, const std::string& path) { return plant(Planted::Directory, path); }, Problem::Directory},
        OpenCase{"Fifo", [](const TempDir&, const std::string& path) { return plant(Planted::Fifo, path); }, Problem::Fifo},
        OpenCase{"LinkToAFifo",
                 [](const TempDir& dir, const std::string& path) {
                     // The link is made before its target exists. plant's answer alone decides
                     // whether the case can run.
                     fs::create_symlink("pipe", path);
                     return plant(Planted::Fifo, dir.file("pipe"));
                 },
                 Problem::Fifo},
        OpenCase{"Socket", [](const TempDir&, const std::string& path) { return plant(Planted::Socket, path); }, Problem::Socket},
        OpenCase{"Device", [](const TempDir&, const std::string& path) { return plant(Planted::Device, path); }, Problem::Device}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// 4096, 7 and 1<<20 bytes per read. The first two split lines at many points, and the last is
// larger than the whole file, so one read takes it all.
TEST(SafeFileReader, HandsALargeFileOverInTheCallersChunks) {
    TempDir dir;
    std::string large;
    // Numbered CR LF lines until at least 200,000 bytes, so a chunk that is dropped, repeated or
    // misplaced changes the bytes and is caught.
    for (int i = 0; large.size() < 200'000; ++i) large += std::to_string(i) + "\r\n";
    writeFileBytes(dir.file("large.txt"), large);
    for (const std::size_t chunk : {std::size_t{1} << 12, std::size_t{7}, std::size_t{1} << 20}) {
        std::string bytes;
        ASSERT_TRUE(readAll(dir.file("large.txt"), bytes, chunk).ok());
        EXPECT_EQ(bytes, large) << chunk;
    }
}

// ------------------------------------------------------------------ replacing

TEST(SafeFileReplace, WritesTheWholeFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    ASSERT_TRUE(SafeFile::replace(path, "one").ok());
    ASSERT_TRUE(SafeFile::replace(path, "two\r\n").ok());
    EXPECT_EQ(readFileBytes(path), "two\r\n");
    // An empty string must give an empty file, not keep the earlier contents.
    ASSERT_TRUE(SafeFile::replace(path, "").ok());
    EXPECT_EQ(readFileBytes(path), "");
    // Exactly one entry in the folder: no temporary or other name is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A missing parent folder is reported as Missing. replace does not create the folder.
    EXPECT_TRUE(SafeFile::replace(dir.file("no-such-folder/stats.txt"), "x").missing());
}

struct ModeCase {
    const char* name;
    mode_t existing;  // 0: no file before
    mode_t umask;
    // The permission bits the file must have after replace.
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplaceModeTest : public ::testing::TestWithParam<ModeCase> {};

// In a child: the umask belongs to the whole process.
TEST_P(ReplaceModeTest, KeepsTheBitsOfTheFileItReplaces) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    // With an existing file, its bits are set here and replace must carry them over to the new
    // file, whatever the umask.
    if (GetParam().existing != 0) {
        writeFileBytes(path, "old");
        fs::permissions(path, static_cast<fs::perms>(GetParam().existing));
    }
    const ChildOutcome child = runInChild(10, [&](int& status) {
        ::umask(GetParam().umask);
        // The problem code goes back as the exit status, and the parent expects 0 from a
        // successful replace.
        status = static_cast<int>(SafeFile::replace(path, "new").problem);
        return std::string();
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0);
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_EQ(permissionsOf(path), GetParam().expected);
}

// A new file follows 0666 masked by the umask: 022 gives 0644, 077 gives 0600 and 027 gives 0640.
// An existing file keeps its own bits even under 077, as Existing0640 shows.
INSTANTIATE_TEST_SUITE_P(Bits, ReplaceModeTest,
                         ::testing::Values(ModeCase{"Existing0600", 0600, 022, 0600},
                                           ModeCase{"Existing0640", 0640, 077, 0640},
                                           ModeCase{"Existing0755", 0755, 022, 0755},
                                           ModeCase{"NewUnderUmask022", 0, 022, 0644},
                                           ModeCase{"NewUnderUmask077", 0, 077, 0600},
                                           ModeCase{"NewUnderUmask027", 0, 027, 0640}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct LinkCase {
    const char* name;
    // Makes `path` a link and returns the file it leads to (which may not exist yet).
    std::function<std::string(const TempDir& here, const TempDir& elsewhere, const std::string& path)> make;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplaceLinkTest : public ::testing::TestWithParam<LinkCase> {};

// The link text is recorded first, so the test can show that replace rewrote only the file at the
// end of the link, never the link.
TEST_P(ReplaceLinkTest, ReplacesTheFileALinkLeadsToAndTheLinkStays) {
    TempDir here;
    TempDir elsewhere;
    const std::string path = here.file("stats.txt");
    const std::string target = GetParam().make(here, elsewhere, path);
    const std::string linkText = linkTarget(path);

    ASSERT_TRUE(SafeFile::replace(path, "new").ok());
    // The name still holds a link, not a regular file put in its place.
    EXPECT_EQ(typeAt(path), S_IFLNK);
    EXPECT_EQ(linkTarget(path), linkText);
    EXPECT_EQ(typeAt(target), S_IFREG);
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_TRUE(temporariesIn(here.path()).empty());
    // Both folders are checked, because the file written lives in the second one.
    EXPECT_TRUE(temporariesIn(elsewhere.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReplaceLinkTest,
    ::testing::Values(
        LinkCase{"AbsoluteIntoAnotherFolder",
                 [](const TempDir&, const TempDir& elsewhere, const std::string& path) {
                     writeFileBytes(elsewhere.file("real.txt"), "old");
                     fs::create_symlink(elsewhere.file("real.txt"), path);
                     return elsewhere.file("real.txt");
                 }},
        LinkCase{"RelativeIntoAnotherFolder",
                 [](const TempDir& here, const TempDir& elsewhere, const std::string& path) {
                     writeFileBytes(elsewhere.file("real.txt"), "old");
                     // fs::relative yields a path that climbs out of this folder into the other,
                     // so the link resolves only from the link's own folder.
                     fs::create_symlink(fs::relative(elsewhere.path(), here.path()) / "real.txt", path);
                     return elsewhere.file("real.txt");
                 }},
        LinkCase{"ChainOfTwo",
                 [](const TempDir& here, const TempDir& elsewhere, const std::string& path) {
                     writeFileBytes(elsewhere.file("real.txt"), "old");
                     // middle.txt links relatively to real.txt beside it, and path links
                     // absolutely to middle.txt, so replace must follow two hops.
                     fs::create_symlink("real.txt", elsewhere.file("middle.txt"));
                     fs::create_symlink(elsewhere.file("middle.txt"), path);
                     (void)here;
                     return elsewhere.file("real.txt");
                 }},
        LinkCase{"ToNothingYet",
                 [](const TempDir&, const TempDir& elsewhere, const std::string& path) {
                     // The target does not exist yet. replace must create it there and keep the
                     // link, not put a regular file at the name.
                     fs::create_symlink(elsewhere.file("new.txt"), path);
                     return elsewhere.file("new.txt");
                 }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

class ReplaceRefusesTest : public ::testing::TestWithParam<Planted> {};

TEST_P(ReplaceRefusesTest, LeavesWhatIsNotARegularFileAlone) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    if (!plant(GetParam(), path)) GTEST_SKIP() << "this machine cannot make it";
    // Run in a child with an alarm, since opening a fifo could block.
    const ChildOutcome child = runInChild(10, [&](int& status) {
        status = SafeFile::replace(path, "new").notRegular() ? 0 : 1;
        return std::string();
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(typeAt(path), typeOf(GetParam()));
    if (GetParam() == Planted::Directory) {
        // plant puts inside.txt in a planted directory. Its presence shows the directory was
        // neither removed nor replaced.
        EXPECT_TRUE(fs::exists(path + "/inside.txt"));
    }
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceRefusesTest,
                         ::testing::Values(Planted::Directory, Planted::Fifo, Planted::Socket, Planted::Device));

// The link is followed, so the refusal is Directory. Neither the folder nor the link text changes.
TEST(SafeFileReplace, ALinkToADirectoryIsLeftAlone) {
    TempDir dir;
    plant(Planted::Directory, dir.file("folder"));
    fs::create_symlink("folder", dir.file("stats.txt"));
    EXPECT_EQ(SafeFile::replace(dir.file("stats.txt"), "new").problem, Problem::Directory);
    EXPECT_EQ(typeAt(dir.file("folder")), S_IFDIR);
    EXPECT_EQ(linkTarget(dir.file("stats.txt")), "folder");
}

// Links and fifos at the names a temporary could take, and at the old fixed
// one: none is opened, followed or removed.
TEST(SafeFileReplace, NeverOpensOrFollowsWhatIsPlantedAtATemporaryName) {
    TempDir dir;
    TempDir outside;
    const std::string path = dir.file("stats.txt");
    writeFileBytes(path, "old");
    writeFileBytes(outside.file("victim"), "victim's own");

    // The planted names use the child's own pid, so they are the names a replace in that process
    // could choose for a temporary. The returned pid lets the parent find them.
    const ChildOutcome child = runInChild(10, [&](int& status) {
        const std::string pid = std::to_string(::getpid());
        fs::create_symlink(outside.file("victim"), path + ".tmp");
        fs::create_symlink(outside.file("victim"), path + "." + pid + ".0.tmp");
        plant(Planted::Fifo, path + "." + pid + ".1.tmp");
        // This link leads to a name that does not exist, so opening through it with create would
        // make outside/created. The check below shows it was never made.
        fs::create_symlink(outside.file("created"), path + "." + pid + ".2.tmp");
        status = static_cast<int>(SafeFile::replace(path, "new").problem);
        return pid;
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    ASSERT_EQ(child.status, 0);
    const std::string planted = path + "." + child.output;
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_EQ(typeAt(path), S_IFREG);
    EXPECT_EQ(readFileBytes(outside.file("victim")), "victim's own");
    EXPECT_FALSE(fs::exists(outside.file("created")));
    EXPECT_EQ(linkTarget(path + ".tmp"), outside.file("victim"));
    EXPECT_EQ(linkTarget(planted + ".0.tmp"), outside.file("victim"));
    EXPECT_EQ(typeAt(planted + ".1.tmp"), S_IFIFO);
    EXPECT_EQ(typeAt(planted + ".2.tmp"), S_IFLNK);
    // The four planted names stay and nothing else is there: replace chose a free name, and its
    // own temporary is gone.
    EXPECT_EQ(temporariesIn(dir.path()).size(), 4u) << "only the planted names";
}

// A write that fails (here: over the file size limit, as a full disk would)
// leaves the old file as it was and no temporary behind.
TEST(SafeFileReplace, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    writeFileBytes(path, "old contents");
    const ChildOutcome child = runInChild(10, [&](int& status) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is below the 4096 being written, so writing the temporary fails partway.
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        status = static_cast<int>(SafeFile::replace(path, std::string(4096, 'x')).problem);
        return std::string();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, static_cast<int>(Problem::TooLarge));
    EXPECT_EQ(readFileBytes(path), "old contents");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// As an open for writing would, a file its user may not write is left alone.
TEST(SafeFileReplace, AFileTheCallerMayNotWriteIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const ChildOutcome child = runInChild(10, [&](int& status) {
        // Privileges are dropped first, since root could write the file whatever its mode. If they
        // cannot be dropped, the returned text fails the output check.
        if (!becomeNobody(dir.path())) return std::string("cannot drop privileges");
        writeFileBytes(path, "read only");
        // Owner read only (0400). The folder stays writable, so a rename over the file would work,
        // yet replace must refuse as an open for writing would.
        fs::permissions(path, fs::perms::owner_read);
        status = static_cast<int>(SafeFile::replace(path, "new").problem);
        return std::string();
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.output, "");
    EXPECT_EQ(child.status, static_cast<int>(Problem::Denied));
    EXPECT_EQ(readFileBytes(path), "read only");
}

// A folder its user may write to but not list (mode 0300) still takes the file.
TEST(SafeFileReplace, AFolderThatCannotBeListedStillTakesTheFile) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const ChildOutcome child = runInChild(10, [&](int& status) {
        if (!becomeNobody(dir.path())) return std::string("cannot drop privileges");
        // Mode 0300: write and search but no read, so the folder takes new names but cannot be
        // listed.
        fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::owner_exec);
        status = static_cast<int>(SafeFile::replace(path, "first").problem);
        // The second replace runs with a file already at the name, so replacing as well as
        // creating is covered in the unlistable folder.
        if (status == 0) status = static_cast<int>(SafeFile::replace(path, "second").problem);
        // Full owner rights are restored so that TempDir can list and remove the folder
        // afterwards.
        fs::permissions(dir.path(), fs::perms::owner_all);
        return std::string();
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.output, "");
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(readFileBytes(path), "second");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Temporaries whose writers no longer run are removed by the next save of
// that name; a running writer's, and every other name, stay.
TEST(SafeFileReplace, SweepsTheTemporariesOfWritersThatNoLongerRun) {
    TempDir dir;
    TempDir outside;
    writeFileBytes(outside.file("victim"), "victim's own");
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> swept = {"stats.txt." + dead + ".0.tmp", "stats.txt." + dead + ".17.tmp"};
    // Only names of the form stats.txt.<pid of a writer gone>.<digits>.tmp are swept. Each kept
    // name varies one part: a running pid, pid 1, no pid, a counter that is not digits, an extra
    // suffix, another base name or an empty counter.
    const std::vector<std::string> kept = {
        "stats.txt." + self + ".5.tmp",  // a writer that runs: this process
        "stats.txt.1.0.tmp",             // and init
        "stats.txt.tmp",
        "stats.txt." + dead + ".x.tmp",
        "stats.txt." + dead + ".0.tmp.old",
        "other.txt." + dead + ".0.tmp",
        "stats.txt." + dead + "..tmp",
    };
    for (const std::string& name : swept) writeFileBytes(dir.file(name), "left by a killed writer");
    for (const std::string& name : kept) writeFileBytes(dir.file(name), "not ours to remove");
    // Only files are removed: a link of that form stays, and what it leads to.
    const std::string plantedLink = "stats.txt." + dead + ".1.tmp";
    // The link has the swept form but is not a regular file, so it stays and the file it leads to
    // is neither removed nor written.
    fs::create_symlink(outside.file("victim"), dir.file(plantedLink));

    ASSERT_TRUE(SafeFile::replace(dir.file("stats.txt"), "new").ok());
    for (const std::string& name : swept) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(readFileBytes(dir.file(name)), "not ours to remove") << name;
    EXPECT_EQ(typeAt(dir.file(plantedLink)), S_IFLNK);
    EXPECT_EQ(readFileBytes(outside.file("victim")), "victim's own");
}

// ------------------------------------------------------------------ keeping the old version

TEST(SafeFileKeepOldVersion, KeepsTheOldBytesThroughAReplace) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const std::string kept = dir.file("stats.txt.bak");
    // An older kept file stands at the kept name and must be overwritten by the new keep.
    writeFileBytes(kept, "an older kept file");
    writeFileBytes(path, "old");
    // 0600 on the file. The kept copy must carry the same bits.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(SafeFile::keepOldVersion(path, kept).ok());
    EXPECT_EQ(readFileBytes(kept), "old");
    // The kept name still holds "old" after replace puts a new file at the name. The keep shares
    // nothing the replace writes into.
    ASSERT_TRUE(SafeFile::replace(path, "new").ok());
    EXPECT_EQ(readFileBytes(kept), "old");
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_EQ(permissionsOf(kept), 0600u);
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

TEST(SafeFileKeepOldVersion, KeepsTheFileALinkLeadsToAndLeavesTheLink) {
    TempDir dir;
    TempDir elsewhere;
    writeFileBytes(elsewhere.file("real.txt"), "old");
    fs::create_symlink(elsewhere.file("real.txt"), dir.file("stats.txt"));
    // What is kept is the file the link leads to: a regular file with its bytes, not a copy of the
    // link.
    ASSERT_TRUE(SafeFile::keepOldVersion(dir.file("stats.txt"), dir.file("stats.txt.bak")).ok());
    ASSERT_TRUE(SafeFile::replace(dir.file("stats.txt"), "new").ok());
    EXPECT_EQ(typeAt(dir.file("stats.txt.bak")), S_IFREG);
    EXPECT_EQ(readFileBytes(dir.file("stats.txt.bak")), "old");
    EXPECT_EQ(linkTarget(dir.file("stats.txt")), elsewhere.file("real.txt"));
    EXPECT_EQ(readFileBytes(elsewhere.file("real.txt")), "new");
}

// Nothing but a regular file is kept: a directory or fifo is neither moved
// nor opened, and a directory at the kept name stays.
TEST(SafeFileKeepOldVersion, KeepsOnlyARegularFile) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const std::string kept = dir.file("stats.txt.bak");
    // With nothing at the name there is nothing to keep, and the answer is Missing.
    EXPECT_EQ(SafeFile::keepOldVersion(path, kept).problem, Problem::Missing);

    for (const Planted kind : {Planted::Directory, Planted::Fifo}) {
        // remove_all clears what the previous round planted, including a directory and its
        // contents.
        fs::remove_all(path);
        plant(kind, path);
        // Run in a child with an alarm, since opening a fifo could block.
        const ChildOutcome child = runInChild(10, [&](int& status) {
            status = static_cast<int>(SafeFile::keepOldVersion(path, kept).problem);
            return std::string();
        });
        ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
        EXPECT_EQ(child.status, static_cast<int>(kind == Planted::Directory ? Problem::Directory : Problem::Fifo));
        EXPECT_EQ(typeAt(path), typeOf(kind));
        EXPECT_FALSE(fs::exists(kept));
    }

    // Nor is anything but a file (or a link, which is replaced itself) replaced at the kept name.
    fs::remove_all(path);
    // A regular file again. Now keeping is tried over each kind planted at the kept name.
    writeFileBytes(path, "old");
    for (const Planted kind : {Planted::Directory, Planted::Fifo, Planted::Socket}) {
        fs::remove_all(kept);
        // A kind this machine cannot make is skipped.
        if (!plant(kind, kept)) continue;
        const Result result = SafeFile::keepOldVersion(path, kept);
        EXPECT_TRUE(result.notRegular()) << static_cast<int>(result.problem);
        EXPECT_EQ(typeAt(kept), typeOf(kind));
    }
    EXPECT_TRUE(fs::exists(kept + "/inside.txt") || typeAt(kept) != S_IFDIR);
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Where no hard link can be made (another filesystem), the file is copied.
TEST(SafeFileKeepOldVersion, CopiesAcrossFilesystems) {
    TempDir dir;
    struct stat here;
    struct stat shm;
    // Skips unless the temp folder and /dev/shm are on different devices. Only then can no hard
    // link be made, so the copy path runs.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second filesystem at /dev/shm";
    }
    const std::string source = "/dev/shm/quellix-keep-" + std::to_string(::getpid());
    std::string large;
    while (large.size() < 100'000) large += "48.25\r\n0\r\n12\r\nL\r\n";
    writeFileBytes(source, large);
    // 0640 on the source. The copy must carry these bits to the kept file.
    fs::permissions(source, static_cast<fs::perms>(0640));
    const Result result = SafeFile::keepOldVersion(source, dir.file("stats.txt.bak"));
    // Bits and bytes are read before the source is removed and before any assertion, so the
    // /dev/shm file goes away even if an assertion stops the test.
    const mode_t bits = permissionsOf(dir.file("stats.txt.bak"));
    const std::string copied = readFileBytes(dir.file("stats.txt.bak"));
    fs::remove(source);
    ASSERT_TRUE(result.ok()) << SafeFile::describe(result);
    EXPECT_EQ(copied, large);
    EXPECT_EQ(bits, 0640u);
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// A file that never ends (here /proc/self/pagemap, which no hard link
// reaches) is copied up to the caller's limit only, then refused: nothing
// is left behind, and the kept name keeps what it had.
TEST(SafeFileKeepOldVersion, ACopyStopsAtTheLimit) {
    TempDir dir;
    const std::string kept = dir.file("trends.csv.bak");
    writeFileBytes(kept, "older");
    struct stat pagemap;
    // Skips where /proc/self/pagemap is missing or does not stat as a regular file.
    if (::stat("/proc/self/pagemap", &pagemap) != 0 || !S_ISREG(pagemap.st_mode)) GTEST_SKIP() << "no pagemap";
    fs::create_symlink("/proc/self/pagemap", dir.file("trends.csv"));
    // 1u << 20 is a limit of 1 MiB. The copy runs past it and is refused with TooLarge.
    const Result result = SafeFile::keepOldVersion(dir.file("trends.csv"), kept, 1u << 20);
    EXPECT_EQ(result.problem, Problem::TooLarge);
    EXPECT_EQ(readFileBytes(kept), "older");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
    // keepBeforeReplacing reports the same refusal as neither kept nor replaceable, so the caller
    // must not save over what it could not keep.
    const SafeFile::Keeping keeping = SafeFile::keepBeforeReplacing(dir.file("trends.csv"), kept, 1u << 20);
    EXPECT_FALSE(keeping.kept);
    EXPECT_FALSE(keeping.mayReplace);
    EXPECT_EQ(SafeFile::describe(keeping.why), "the file is too large");

    // Up to the limit, a copy is whole.
    const std::string shm = "/dev/shm/quellix-limit-" + std::to_string(::getpid());
    struct stat here;
    struct stat there;
    writeFileBytes(shm, std::string(4096, 'x'));
    // Decided before the source is removed but acted on only after, so the shm file never stays
    // behind on a skip.
    const bool otherFilesystem =
        ::stat(dir.path().c_str(), &here) == 0 && ::stat(shm.c_str(), &there) == 0 && here.st_dev != there.st_dev;
    // 4096 bytes with a limit of 4096 is copied whole. A limit of 4095 is refused, and other.bak
    // is never made. These numbers hold only for a copy, hence the skip on one filesystem.
    const Result atLimit = SafeFile::keepOldVersion(shm, kept, 4096);
    const Result pastLimit = SafeFile::keepOldVersion(shm, dir.file("other.bak"), 4095);
    fs::remove(shm);
    if (!otherFilesystem) GTEST_SKIP() << "no second filesystem at /dev/shm";
    EXPECT_TRUE(atLimit.ok()) << SafeFile::describe(atLimit);
    EXPECT_EQ(readFileBytes(kept), std::string(4096, 'x'));
    EXPECT_EQ(pastLimit.problem, Problem::TooLarge);
    EXPECT_FALSE(fs::exists(dir.file("other.bak")));
}

// ------------------------------------------------------------------ keeping before a save

struct KeepingCase {
    const char* name;
    // Makes what stands at the kept name (and the file itself); false when this machine cannot.
    std::function<bool(const std::string& path, const std::string& kept)> make;
    bool kept;
    bool mayReplace;
    // What keepBeforeReplacing must report: kept, mayReplace and the problem.
    Problem why;
};

void PrintTo(const KeepingCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepBeforeReplacingTest : public ::testing::TestWithParam<KeepingCase> {};

// A file not read whole may be saved over only once it is kept; whatever
// stops the keeping leaves both names as they were.
TEST_P(KeepBeforeReplacingTest, AllowsASaveOnlyWhenNothingCanBeLost) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const std::string kept = path + ".bak";
    if (!GetParam().make(path, kept)) GTEST_SKIP() << "this machine cannot make it";
    // The type at the kept name before the call, compared afterwards when nothing was kept.
    const mode_t keptType = typeAt(kept);
    const bool hadFile = typeAt(path) == S_IFREG;
    const ChildOutcome child = runInChild(10, [&](int&) {
        const SafeFile::Keeping keeping = SafeFile::keepBeforeReplacing(path, kept);
        // kept and mayReplace print as 0 or 1, so a refusal at a directory reads "00|" followed by
        // the Directory number.
        return std::to_string(keeping.kept) + std::to_string(keeping.mayReplace) + "|" +
               std::to_string(static_cast<int>(keeping.why.problem));
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, std::to_string(GetParam().kept) + std::to_string(GetParam().mayReplace) + "|" +
                                std::to_string(static_cast<int>(GetParam().why)));
    if (hadFile) {
        EXPECT_EQ(readFileBytes(path), kBytes) << "the file itself is never changed";
    }
    if (GetParam().kept) {
        EXPECT_EQ(readFileBytes(kept), kBytes);
    } else {
        EXPECT_EQ(typeAt(kept), keptType) << "what stood at the kept name stays";
    }
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Writes kBytes at path first, then lets the case build the kept name. The case's answer says
// whether the machine could make it.
bool fileAndKept(const std::string& path, const std::function<bool()>& makeKept) {
    writeFileBytes(path, kBytes);
    return makeKept();
}

// Something that is not a regular file at the kept name refuses both the keep and the save. With
// no regular file at the name there is nothing to lose, so nothing is kept and the save may go on.
INSTANTIATE_TEST_SUITE_P(
    AtTheNames, KeepBeforeReplacingTest,
    ::testing::Values(
        KeepingCase{"NothingAtTheKeptName",
                    [](const std::string& path, const std::string&) {
                        return fileAndKept(path, [] { return true; });
                    },
                    true, true, Problem::None},
        KeepingCase{"AnOlderCopyAtTheKeptName",
                    [](const std::string& path, const std::string& kept) {
                        return fileAndKept(path, [&] { writeFileBytes(kept, "older"); return true; });
                    },
                    true, true, Problem::None},
        KeepingCase{"DirectoryAtTheKeptName",
                    [](const std::string& path, const std::string& kept) {
                        return fileAndKept(path, [&] { return plant(Planted::Directory, kept); });
                    },
                    false, false, Problem::Directory},
        KeepingCase{"FifoAtTheKeptName",
                    [](const std::string& path, const std::string& kept) {
                        return fileAndKept(path, [&] { return plant(Planted::Fifo, kept); });
                    },
                    false, false, Problem::Fifo},
        KeepingCase{"DeviceAtTheKeptName",
                    [](const std::string& path, const std::string& kept) {
                        return fileAndKept(path, [&] { return plant(Planted::Device, kept); });
                    },
                    false, false, Problem::Device},
        KeepingCase{"NoFile", [](const std::string&, const std::string&) { return true; }, false, true, Problem::None},
        KeepingCase{"FifoAtTheName",
                    [](const std::string& path, const std::string&) { return plant(Planted::Fifo, path); }, false,
                    true, Problem::None}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// No permission to make the kept name: the save must not go on.
TEST(SafeFileKeepBeforeReplacing, AFolderThatTakesNoNewNameStopsTheSave) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const ChildOutcome child = runInChild(10, [&](int&) {
        if (!becomeNobody(dir.path())) return std::string("cannot drop privileges");
        writeFileBytes(path, kBytes);
        // Mode 0500: listable and searchable but not writable, so no new name can be made in the
        // folder.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        const SafeFile::Keeping keeping = SafeFile::keepBeforeReplacing(path, path + ".bak");
        // Full rights are restored before returning, so TempDir can clean up.
        fs::permissions(dir.path(), fs::perms::owner_all);
        return std::to_string(keeping.mayReplace) + "|" + SafeFile::describe(keeping.why);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.output, "0|permission denied");
    EXPECT_EQ(readFileBytes(path), kBytes);
    EXPECT_FALSE(fs::exists(path + ".bak"));
}

// ------------------------------------------------------------------ appending

TEST(SafeFileAppend, AddsTheLineAtTheEndOnALineOfItsOwn) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"AfterAWholeLine", "first\n", "first\nsecond\n"},
        {"AfterALineCutShort", "first\nfir", "first\nfir\nsecond\n"},
        {"IntoAnEmptyFile", "", "second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("rows.csv");
        writeFileBytes(path, c.before);
        ::chmod(path.c_str(), 0640);
        const ino_t inode = inodeOf(path);
        ASSERT_TRUE(SafeFile::appendLine(path, "second\n").ok());
        EXPECT_EQ(readFileBytes(path), c.after);
        EXPECT_EQ(inodeOf(path), inode) << "the same file, written in place";
        EXPECT_EQ(permissionsOf(path), 0640u);
    }
}

struct AppendCase {
    const char* name;
    std::function<bool(const TempDir&, const std::string& path)> make;
    Problem problem;
};

void PrintTo(const AppendCase& c, std::ostream* out) {
    *out << c.name;
}

class AppendRefusesTest : public ::testing::TestWithParam<AppendCase> {};

// Run in a child with an alarm: an open that blocks on a fifo fails the test instead of hanging it.
TEST_P(AppendRefusesTest, WritesOnlyIntoARegularFileAtTheNameItself) {
    TempDir dir;
    const std::string path = dir.file("rows.csv");
    if (!GetParam().make(dir, path)) GTEST_SKIP() << "this machine cannot make it";
    const mode_t before = typeAt(path);
    const ChildOutcome child = runInChild(10, [&](int&) {
        return std::to_string(static_cast<int>(SafeFile::appendLine(path, "row\n").problem));
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, std::to_string(static_cast<int>(GetParam().problem)));
    EXPECT_EQ(typeAt(path), before) << "nothing is made at the name";
    EXPECT_FALSE(fs::exists(dir.file("gone.csv"))) << "nothing is made where a link leads";
}

// Append never creates: a missing name and a dangling link are both Missing. A link to a fifo
// reports Fifo, and the fifo is not opened.
INSTANTIATE_TEST_SUITE_P(
    AtTheName, AppendRefusesTest,
    ::testing::Values(
        AppendCase{"Nothing", [](const TempDir&, const std::string&) { return true; }, Problem::Missing},
        AppendCase{"LinkToNothing",
                   [](const TempDir& dir, const std::string& path) {
                       fs::create_symlink(dir.file("gone.csv"), path);
                       return true;
                   },
                   Problem::Missing},
        AppendCase{"LinkToAFifo",
                   [](const TempDir& dir, const std::string& path) {
                       fs::create_symlink(dir.file("pipe"), path);
                       return plant(Planted::Fifo, dir.file("pipe"));
                   },
                   Problem::Fifo},
        AppendCase{"Directory", [](const TempDir&, const std::string& path) { return plant(Planted::Directory, path); },
                   Problem::Directory},
        AppendCase{"FifoNobodyReads", [](const TempDir&, const std::string& path) { return plant(Planted::Fifo, path); },
                   Problem::Fifo},
        AppendCase{"Device", [](const TempDir&, const std::string& path) { return plant(Planted::Device, path); },
                   Problem::Device}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SafeFileAppend, AWriteThatDoesNotFitFailsAndLeavesAtMostACutLine) {
    TempDir dir;
    const std::string path = dir.file("rows.csv");
    writeFileBytes(path, "first\n");
    const ChildOutcome child = runInChild(10, [&](int&) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft limit of 10 bytes with no hard limit. The file holds 6, so only 4 more fit, leaving
        // "first\na li".
        const rlimit limit{10, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return SafeFile::describe(SafeFile::appendLine(path, "a line too long\n"));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.output, "no space left on the device");
    EXPECT_EQ(readFileBytes(path), "first\na li") << "a line cut short, which the next append steps past";
    // This runs in the parent, which has no size limit. The next append ends the cut line, then
    // writes its own.
    ASSERT_TRUE(SafeFile::appendLine(path, "second\n").ok());
    EXPECT_EQ(readFileBytes(path), "first\na li\nsecond\n");
}

// A link at the name is the user's (a file kept in a synced folder): the line
// goes to the file it leads to, through a chain of links, and the links stay.
TEST(SafeFileAppend, AppendsToTheFileALinkLeadsTo) {
    TempDir dir;
    TempDir synced;
    writeFileBytes(synced.file("rows.csv"), "first\n");
    fs::create_symlink(synced.file("rows.csv"), dir.file("middle.csv"));
    // rows.csv leads relatively to middle.csv, which leads absolutely into the synced folder: a
    // chain of two links.
    fs::create_symlink("middle.csv", dir.file("rows.csv"));
    const ino_t inode = inodeOf(synced.file("rows.csv"));
    ASSERT_TRUE(SafeFile::appendLine(dir.file("rows.csv"), "second\n").ok());
    EXPECT_EQ(readFileBytes(synced.file("rows.csv")), "first\nsecond\n");
    // The inode is unchanged, so the line was written into the file itself, not by replacing it.
    EXPECT_EQ(inodeOf(synced.file("rows.csv")), inode);
    EXPECT_EQ(linkTarget(dir.file("rows.csv")), "middle.csv");
    EXPECT_EQ(linkTarget(dir.file("middle.csv")), synced.file("rows.csv"));
}

// ------------------------------------------------------------------ turns

// A line appended while another process holds the file's turn, reading it
// and saving it again, waits, and lands in the file that save made: the old
// one, renamed over, would take it with it. Through a link as well.
TEST(SafeFileTurn, AnAppendWaitsForTheSaveAndLandsInTheFileItMade) {
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the file itself");
        TempDir dir;
        TempDir synced;
        const std::string real = throughLink ? synced.file("rows.csv") : dir.file("rows.csv");
        const std::string path = dir.file("rows.csv");
        writeFileBytes(real, "a\n");
        if (throughLink) fs::create_symlink(real, path);

        // The appender is made before the turn is taken: a child would hold the turn's file open too.
        int go[2];
        // One byte through the pipe tells the appender when to start, so it tries to append only
        // once the turn is held.
        ASSERT_EQ(::pipe(go), 0);
        const pid_t appender = ::fork();
        ASSERT_GE(appender, 0);
        if (appender == 0) {
            ::close(go[1]);
            char signal = 0;
            // If the pipe closes without a byte, the child exits with 2, apart from 1 for a failed
            // append.
            if (::read(go[0], &signal, 1) != 1) ::_exit(2);
            ::_exit(SafeFile::appendLine(path, "b\n").ok() ? 0 : 1);
        }
        ::close(go[0]);
        SafeFile::Turn turn;
        ASSERT_TRUE(turn.take(path).ok());
        EXPECT_TRUE(turn.held());
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        // The appender is on its way: until the turn is let go, no line lands.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(readFileBytes(real), "a\n");
            ::usleep(1000);
        }
        // While the turn is held, the save renames a new file over the name. Once let in, the
        // appender must write into this new file.
        ASSERT_TRUE(SafeFile::replace(path, "a\nsaved\n").ok());
        turn.release();
        int status = -1;
        ASSERT_EQ(::waitpid(appender, &status, 0), appender);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // "saved" comes before "b", so the append waited, and it landed in the file the save made.
        EXPECT_EQ(readFileBytes(real), "a\nsaved\nb\n");
        if (throughLink) {
            EXPECT_EQ(linkTarget(path), real);
        }
    }
}

TEST(SafeFileTurn, IsTakenOnlyOnARegularFileAndOneAtATime) {
    TempDir dir;
    const std::string path = dir.file("rows.csv");
    SafeFile::Turn turn;
    // With nothing at the name, take fails with Missing and holds nothing.
    EXPECT_EQ(turn.take(path).problem, Problem::Missing);
    EXPECT_FALSE(turn.held());
    ASSERT_TRUE(plant(Planted::Fifo, path));
    // Run in a child with an alarm, so a take that blocked on the fifo would end the child.
    const ChildOutcome child = runInChild(10, [&](int& status) {
        SafeFile::Turn onFifo;
        status = static_cast<int>(onFifo.take(path).problem);
        return std::string();
    });
    ASSERT_TRUE(child.exited) << "a fifo is never waited on";
    EXPECT_EQ(child.status, static_cast<int>(Problem::Fifo));

    fs::remove(path);
    writeFileBytes(path, "a\n");
    ASSERT_TRUE(turn.take(path).ok());
    // Another process waits its time, then gives up; the file is left alone.
    const ChildOutcome second = runInChild(30, [&](int& status) {
        SafeFile::Turn other;
        const Result took = other.take(path);
        status = took.ok() ? 0 : 1;
        return std::string();
    });
    ASSERT_TRUE(second.exited);
    // Status 1: the other process did not get the turn while this one held it.
    EXPECT_EQ(second.status, 1);
    turn.release();
    // After release, a new process gets the turn.
    const ChildOutcome third = runInChild(30, [&](int& status) {
        SafeFile::Turn other;
        status = other.take(path).ok() ? 0 : 1;
        return std::string();
    });
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(readFileBytes(path), "a\n");
}

// A new file takes a name that is free and never one that is taken.
TEST(SafeFileCreateNew, MakesTheFileOnlyWhereNothingStands) {
    const struct {
        const char* name;
        std::function<void(const TempDir&, const std::string& path)> make;
        bool created;
    } cases[] = {
        {"Nothing", [](const TempDir&, const std::string&) {}, true},
        {"AFile", [](const TempDir&, const std::string& path) { writeFileBytes(path, "theirs\n"); }, false},
        {"ALinkToNothing", [](const TempDir&, const std::string& path) { fs::create_symlink("gone.csv", path); }, false},
        {"ADirectory", [](const TempDir&, const std::string& path) { plant(Planted::Directory, path); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("rows.csv");
        c.make(dir, path);
        const mode_t before = typeAt(path);
        std::string was;
        if (before == S_IFREG) was = readFileBytes(path);
        // created starts as the opposite of the expected value, so each check shows that createNew
        // set it.
        bool created = !c.created;
        // The call is ok even when the name is taken. A taken name is reported through created,
        // not as a problem.
        ASSERT_TRUE(SafeFile::createNew(path, "header\n", created).ok());
        EXPECT_EQ(created, c.created);
        if (c.created) {
            EXPECT_EQ(readFileBytes(path), "header\n");
        } else {
            EXPECT_EQ(typeAt(path), before);
            if (before == S_IFREG) {
                EXPECT_EQ(readFileBytes(path), was);
            }
        }
        // The dangling link is never followed to create gone.csv.
        EXPECT_FALSE(fs::exists(dir.file("gone.csv")));
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
    }
}

// Several processes appending at once: every line lands whole, once, each
// writer's in its order, and a reader meanwhile sees only whole lines but
// for the last.
TEST(SafeFileAppend, ConcurrentWritersNeverMixTheirLines) {
    TempDir dir;
    const std::string path = dir.file("rows.csv");
    writeFileBytes(path, "");
    constexpr int kWriters = 4;
    const int lines = envOr("QUELLIX_APPEND_LINES", 300);
    // Each line is "w<writer> <n> " padded with x to 120 bytes, then a line feed, so a torn or
    // mixed line cannot match any expected one.
    const auto lineOf = [](int writer, int n) {
        std::string line = "w" + std::to_string(writer) + " " + std::to_string(n) + " ";
        return line + std::string(120 - line.size(), 'x') + "\n";
    };
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0; n < lines; ++n) {
                if (!SafeFile::appendLine(path, lineOf(w, n)).ok()) ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(child);
    }
    const auto check = [&](const std::string& bytes, bool final) {
        std::vector<int> next(kWriters, 0);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find('\n', at);
            // A cut line at the end is allowed only while writers may still be writing.
            if (end == std::string::npos) {
                EXPECT_FALSE(final) << "a cut line at the end";
                break;
            }
            const std::string line = bytes.substr(at, end + 1 - at);
            // The writer number is the single digit after w, which works while kWriters is below
            // 10.
            const int w = line.size() > 1 ? line[1] - '0' : -1;
            // Each writer's lines must appear in order: next holds the number expected next from
            // each writer.
            if (w < 0 || w >= kWriters || line != lineOf(w, next[static_cast<std::size_t>(w)])) {
                ADD_FAILURE() << "not a whole line, or out of order: " << line;
                return false;
            }
            ++next[static_cast<std::size_t>(w)];
            at = end + 1;
        }
        if (final) {
            for (const int count : next) EXPECT_EQ(count, lines);
        }
        return true;
    };
    int readings = 0;
    for (bool running = true; running;) {
        running = false;
        // kill with signal 0 only probes. waitpid with WNOHANG returns 0 for a writer still
        // running and reaps one that has exited, so the loop runs until no writer is left running.
        for (const pid_t writer : writers) running = running || (::kill(writer, 0) == 0 && ::waitpid(writer, nullptr, WNOHANG) == 0);
        std::string bytes;
        ASSERT_TRUE(readAll(path, bytes, 1 << 16).ok());
        ++readings;
        // Stops at the first bad reading, which has already been recorded as a failure.
        if (!check(bytes, false)) break;
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ::waitpid(writer, &status, 0);
    }
    std::string bytes;
    ASSERT_TRUE(readAll(path, bytes, 1 << 16).ok());
    // At the end, each writer must have exactly lines lines in the file, with no cut line left.
    check(bytes, true);
    std::cout << kWriters * lines << " lines appended by " << kWriters << " processes, " << readings << " readings\n";
}

// ------------------------------------------------------------------ words

// Every problem in words that read after "cannot save NAME: ", the system's
// own text only for what has no words of ours.
TEST(SafeFileDescribe, WordsEveryProblem) {
    const struct {
        Result result;
        const char* words;
    } cases[] = {
        {Result{}, ""},
        {Result{Problem::Missing, ENOENT}, "there is no such file"},
        {Result{Problem::Directory}, "it is a directory, not a regular file"},
        {Result{Problem::Fifo}, "it is a fifo, not a regular file"},
        {Result{Problem::Socket}, "it is a socket, not a regular file"},
        {Result{Problem::Device}, "it is a device, not a regular file"},
        {Result{Problem::NotRegular}, "it is not a regular file"},
        {Result{Problem::Denied, EACCES}, "permission denied"},
        {Result{Problem::ReadOnly, EROFS}, "the file system is read-only"},
        {Result{Problem::NoSpace, ENOSPC}, "no space left on the device"},
        {Result{Problem::TooLarge, EFBIG}, "the file is too large"},
        {Result{Problem::Other, EIO}, "input/output error"},
        {SafeFile::fromSystemError(ENOSPC), "no space left on the device"},
        {SafeFile::fromSystemError(ENOTDIR), "there is no such file"},
        {SafeFile::fromSystemError(EIO), "input/output error"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFile::describe(c.result), c.words);
}

// ------------------------------------------------------------------ crashes

// A writer killed at any moment while saving leaves the old file or the new
// one, whole; the temporaries of killed writers do not pile up.
// QUELLIX_KILL_ROUNDS=1000 for a longer run.
TEST(SafeFileCrash, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    // Two contents of the same size, 65,538 bytes each, so a torn file shows up as a mix of the
    // two or as a wrong size.
    const std::string first = std::string(64 * 1024, 'a') + "\r\n";
    const std::string second = std::string(64 * 1024, 'b') + "\r\n";
    ASSERT_TRUE(SafeFile::replace(path, first).ok());

    const int rounds = envOr("QUELLIX_KILL_ROUNDS", 100);
    // Fixed seed, so the kill delays repeat from run to run.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMicroseconds(0, 2000);
    std::size_t mostTemporaries = 0;
    for (int round = 0; round < rounds; ++round) {
        // The inode before the fork. A change shows that the child's first rename has happened.
        const ino_t before = inodeOf(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child replaces forever, switching between the two contents, until it is killed.
            for (unsigned i = 0;; ++i) SafeFile::replace(path, i % 2 ? first : second);
        }
        // Killed once it is saving: after its first rename, at a random moment.
        for (int wait = 0; wait < 100'000 && inodeOf(path) == before; ++wait) ::usleep(100);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        std::string read;
        ASSERT_TRUE(readAll(path, read, 1 << 16).ok()) << "round " << round;
        ASSERT_TRUE(read == first || read == second) << "round " << round << ": " << read.size() << " bytes";
        // The largest number of temporaries left at once, over all rounds.
        mostTemporaries = std::max(mostTemporaries, temporariesIn(dir.path()).size());
    }
    RecordProperty("kill_rounds", rounds);
    RecordProperty("most_temporaries_left", static_cast<int>(mostTemporaries));
    std::cout << rounds << " kills; most temporaries left at once: " << mostTemporaries << "\n";
    EXPECT_LE(mostTemporaries, 2u) << "each save sweeps what killed writers left";
    // A last replace in this process sweeps what the final killed writer left, so no temporary
    // remains.
    ASSERT_TRUE(SafeFile::replace(path, first).ok());
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// A writer killed at any moment while appending: every line it finished is in
// the file, whole and once; at most the last is cut short, and the next
// writer's first line stands on a line of its own.
TEST(SafeFileCrash, AKilledAppenderLosesNoWholeLine) {
    TempDir dir;
    const std::string path = dir.file("rows.csv");
    writeFileBytes(path, "");
    const auto lineOf = [](int n) { return "line " + std::to_string(n) + " " + std::string(200, 'x') + "\n"; };
    // Half as many rounds as the replace test.
    const int rounds = envOr("QUELLIX_KILL_ROUNDS", 100) / 2;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    int whole = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto sizeNow = [&] { return fs::file_size(path); };
        const auto before = sizeNow();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The writer numbers its lines on from whole, the count of whole lines so far, so the
            // numbers run on across rounds.
            for (int n = whole;; ++n) SafeFile::appendLine(path, lineOf(n));
        }
        // Waits until the file grows, so the writer is killed once it is appending.
        for (int wait = 0; wait < 100'000 && sizeNow() == before; ++wait) ::usleep(100);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        // The lines so far: those of earlier rounds, then this round's from `whole` on.
        std::string bytes;
        ASSERT_TRUE(readAll(path, bytes, 1 << 16).ok());
        std::vector<std::string> lines;
        std::size_t at = 0;
        // Splits the file into lines with their line feeds. at ends just past the last line feed,
        // so what follows it is the tail.
        for (std::size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(bytes.substr(at, end + 1 - at));
        }
        int expected = 0;
        for (const std::string& line : lines) {
            // Lines must be lineOf(0), lineOf(1) and so on. A line that does not match must be the
            // start of the expected one, cut by a kill and then ended by the next writer's line
            // feed.
            if (line == lineOf(expected)) {
                ++expected;
            } else {
                // A line cut by an earlier kill, ended by the next writer's line feed.
                ASSERT_TRUE(lineOf(expected).starts_with(line.substr(0, line.size() - 1))) << "round " << round << ": " << line;
            }
        }
        // The killed writer finished at least one whole line this round.
        ASSERT_GT(expected, whole) << "round " << round << ": the writer's lines are there";
        // The tail after the last line feed is the start of the next line, and may be empty.
        ASSERT_TRUE(lineOf(expected).starts_with(bytes.substr(at))) << "round " << round << ": the tail is a cut line";
        // The next round's writer starts at this number. Its first line feed ends any cut line
        // this round left.
        whole = expected;
    }
    std::cout << rounds << " appending writers killed; " << whole << " whole lines\n";
}

}  // namespace
