/*
 * Tests how Quellix commits each finished match to QuellixStats.txt. The fixture tests call the
 * plugin's handlers directly and check its fields, its console and the bytes on disk. The tests
 * further down run the whole player in a child process, so that a blocked file operation ends the
 * child instead of hanging the suite. Each game is stored as four CRLF lines: boost used, two
 * counts, then the result letter. The newest 25 games are held in memory. A file that could not be
 * read whole is kept as QuellixStats.txt.bak once, before the first save.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "scenario_runner.h"
#include "stats/stats_format.h"
#include "support/child_process.h"
#include "support/file_kinds.h"
#include "support/plugin_fixture.h"

namespace {

// Printed when the first reading cannot open the file. Per the tests below, that covers no file, a
// missing folder, a mode-000 file and a name that is not a regular file. An empty file prints
// nothing.
const std::string kMissingFile =
    "Could not open requested file..... Usually means first time startup so file hasn't been made yet";
// Printed when a save cannot be completed, including a write cut off half-way; "Game Stats Saved"
// is still printed after it.
const std::string kCannotWrite = "Could not open requested file.....";
// The tests expect this line exactly once per process, however many saves follow.
const std::string kKeptAside = "QuellixStats.txt could not be read whole: kept it as QuellixStats.txt.bak";

// Writes past `bytes` fail (EFBIG) while this lives.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that crossing the soft limit makes the write fail with EFBIG instead
    // of ending the test process. The hard limit is kept as it was, because lowering it could not
    // be undone without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write between the two steps can hit the
    // lowered limit while SIGXFSZ is back at its default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    // Copies are deleted so that only one object restores the saved limit and handler.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

using MatchCommitTest = PluginFixture;

// Two main menus print the missing-file line once, because only the first reads. A match with
// nothing recorded then saves one all-zero loss.
TEST_F(MatchCommitTest, FirstStartWithoutAFile) {
    mainMenu();
    mainMenu();
    EXPECT_EQ(console(), std::vector<std::string>{kMissingFile});
    EXPECT_TRUE(plugin->gameHistory.empty());
    EXPECT_EQ(plugin->overallAverages, GameRecord{});

    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "0\r\n0\r\n0\r\nL\r\n");
    EXPECT_EQ(console().back(), "Game Stats Saved");
}

// Any result other than 'W' is committed as 'L'. History is not reset between cases, so each case
// checks the newest entry only.
TEST_F(MatchCommitTest, ResultIsWonOnlyAfterAWin) {
    struct Case {
        char before;
        char committed;
    };
    for (const Case c : {Case{' ', 'L'}, Case{'\0', 'L'}, Case{'W', 'W'}, Case{'X', 'L'}}) {
        plugin->currentGame.result = c.before;
        matchEnd();
        EXPECT_EQ(plugin->gameHistory.back().result, c.committed) << int(c.before);
        EXPECT_EQ(plugin->currentGame.result, c.committed) << "the game in progress keeps its final result";
    }
}

// The file is rewritten between menus to show that the second and third menus read nothing. With a
// single game, the averages equal that game with no result letter.
TEST_F(MatchCommitTest, TheFileIsReadAtTheFirstMainMenuOnly) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n");
    mainMenu();
    writeFileBytes(statsFile(), "20\r\n1\r\n2\r\nL\r\n20\r\n1\r\n2\r\nL\r\n");
    mainMenu();
    mainMenu();
    ASSERT_EQ(plugin->gameHistory.size(), 1u);
    EXPECT_EQ(plugin->gameHistory[0], (GameRecord{2, 1, 10.0, 'W'}));
    EXPECT_EQ(plugin->winCount, 1);
    EXPECT_EQ(plugin->overallAverages, (GameRecord{2, 1, 10.0, '\0'}));
    EXPECT_TRUE(console().empty());
}

// Unlike a missing file, an empty one is opened and read without a message.
TEST_F(MatchCommitTest, AnEmptyFileReadsNothingSilently) {
    writeFileBytes(statsFile(), "");
    mainMenu();
    EXPECT_TRUE(plugin->gameHistory.empty());
    EXPECT_TRUE(console().empty());
}

// Only the newest 25 of a long file are held: the next match keeps the 24
// newest and the new game, as it would if all 40 had been held.
TEST_F(MatchCommitTest, ALongFileIsCutTo25AtTheNextMatch) {
    // Boost used runs from 0 to 39. The newest 25 are 15 through 39, and after one more match the
    // oldest held becomes 16.
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + "\r\n1\r\n1\r\nL\r\n";
    writeFileBytes(statsFile(), text);
    mainMenu();
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    EXPECT_EQ(plugin->gameHistory.front().boostUsed, 15.0);
    EXPECT_EQ(plugin->gameHistory.back().boostUsed, 39.0);
    matchStart();
    stat("Win");
    matchEnd();
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    EXPECT_EQ(plugin->gameHistory.front().boostUsed, 16.0);
    // Reading the saved file back must give exactly the history held in memory, with the new win
    // last.
    GameHistory saved;
    parseStatsRecords(readFileBytes(statsFile()), saved);
    EXPECT_EQ(saved, plugin->gameHistory);
    EXPECT_EQ(saved.back().result, 'W');
    EXPECT_FALSE(std::filesystem::exists(statsFile() + ".bak")) << "the file was read whole";
}

// The save reads the two stored games before appending, so nothing is lost. It also sets
// statsLoaded, so the later menu adds nothing: 2 stored plus 1 new makes 3 games, and the two
// losses are the stored L and the new one.
TEST_F(MatchCommitTest, AMatchEndingBeforeTheFirstMainMenuKeepsTheStoredGames) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n20\r\n3\r\n4\r\nL\r\n");
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n20\r\n3\r\n4\r\nL\r\n0\r\n0\r\n0\r\nL\r\n");
    EXPECT_TRUE(plugin->statsLoaded);
    mainMenu();  // the reading is done: nothing is added twice
    EXPECT_EQ(plugin->gameHistory.size(), 3u);
    EXPECT_EQ(plugin->lossCount, 2);
}

TEST_F(MatchCommitTest, ASaveThatFailsKeepsTheOldFileAndStillReportsSaved) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n");
    mainMenu();
    // Cleared so the expected console list starts from this match.
    host.console.clear();
    {
        // A write that fails half-way, as on a full disk: over the file size limit.
        const FileSizeLimit limit(20);
        // The stored file is 13 bytes and the new record is 12 more, so the save would write 25
        // bytes. That is past the 20-byte limit, so the write fails part-way through.
        matchStart();
        matchEnd();
    }
    EXPECT_EQ(console(), (std::vector<std::string>{"Match Has Started", "Could not open requested file.....",
                                                    "Game Stats Saved"}));
    // The old bytes survive and no temporary is left behind, so the failed write never reached the
    // stats file itself.
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
    EXPECT_EQ(plugin->gameHistory.size(), 2u) << "the game stays in memory for the next save";

    // The next save writes both unsaved games: 13 + 12 + 12 bytes.
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n0\r\n0\r\n0\r\nL\r\n0\r\n0\r\n0\r\nL\r\n");
}

TEST_F(MatchCommitTest, AFileInAMissingFolderCannotBeOpened) {
    // The read reports the file missing and the write cannot open it. A match-end without a
    // match-start still saves.
    plugin->statsFileName = dir.file("no-such-folder/QuellixStats.txt");
    mainMenu();
    matchEnd();
    EXPECT_EQ(console(), (std::vector<std::string>{kMissingFile, "Could not open requested file.....",
                                                    "Game Stats Saved"}));
}

// No guard stops a repeated match-end: the same current game is committed twice, as two equal
// entries.
TEST_F(MatchCommitTest, ASecondMatchEndCommitsTheSameGameAgain) {
    matchStart();
    stat("Win");
    matchEnd();
    matchEnd();
    ASSERT_EQ(plugin->gameHistory.size(), 2u);
    EXPECT_EQ(plugin->gameHistory[0], plugin->gameHistory[1]);
}

// ---------------------------------------------------------------- files that cannot be read whole

std::string records(int count, int first = 0) {
    // Each record has boost i.5, counts 1 and 2, and a win. For example, records(2) holds boosts
    // 0.5 and 1.5.
    std::string text;
    for (int i = first; i < first + count; ++i) text += std::to_string(i) + ".5\r\n1\r\n2\r\nW\r\n";
    return text;
}

struct UnreadCase {
    const char* name;
    std::string stored;
    std::size_t gamesRead;  // complete records before the reading stopped
};

// Lets gtest print the case name instead of the case's bytes.
void PrintTo(const UnreadCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadFileTest : public PluginFixture, public ::testing::WithParamInterface<UnreadCase> {};

// What could not be read is kept as QuellixStats.txt.bak, once, before the
// first save; the saved file holds what was read and the new games.
TEST_P(UnreadFileTest, KeepsTheOldFileBeforeTheFirstSave) {
    // The existing backup is overwritten with the unreadable file. The two saves that follow must
    // not replace it again.
    writeFileBytes(statsFile(), GetParam().stored);
    writeFileBytes(statsFile() + ".bak", "an older backup");
    mainMenu();
    EXPECT_EQ(plugin->gameHistory.size(), GetParam().gamesRead);
    matchStart();
    matchEnd();
    matchStart();
    matchEnd();

    EXPECT_EQ(readFileBytes(statsFile() + ".bak"), GetParam().stored);
    const std::vector<std::string> lines = console();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kKeptAside), 1);
    EXPECT_EQ(lines.back(), "Game Stats Saved");
    EXPECT_EQ(plugin->gameHistory.size(), GetParam().gamesRead + 2);
    EXPECT_EQ(readFileBytes(statsFile()), formatStatsRecords(plugin->gameHistory));
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// gamesRead counts the records complete before the bad part. A record cut short or followed by
// garbage is dropped. A file with unreadable leading bytes, or with only two of the three
// byte-order-mark bytes, yields no game.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadFileTest,
    ::testing::Values(UnreadCase{"GarbageTail", records(3) + "garbage\r\n", 3},
                      UnreadCase{"CutInsideARecord", records(3) + "48.25\r\n0\r\n", 3},
                      UnreadCase{"CutInsideANumber", records(2) + "48.2", 2},
                      UnreadCase{"Binary", std::string("\x00\x01\xff\xfe", 4) + records(2), 0},
                      UnreadCase{"CountOutOfRange", records(1) + "1\r\n99999999999\r\n2\r\nW\r\n", 1},
                      UnreadCase{"BrokenByteOrderMark", "\xEF\xBB" + records(2), 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct WholeCase {
    const char* name;
    std::optional<std::string> stored;  // none: no file
    std::size_t gamesRead;
};

void PrintTo(const WholeCase& c, std::ostream* out) {
    *out << c.name;
}

class WholeFileTest : public PluginFixture, public ::testing::WithParamInterface<WholeCase> {};

// Trailing whitespace and a full byte-order mark still count as read whole. Forty games are read
// whole but cut to 25, and none of these cases makes a backup.
TEST_P(WholeFileTest, AFileReadWholeIsNeverKept) {
    if (GetParam().stored) writeFileBytes(statsFile(), *GetParam().stored);
    mainMenu();
    EXPECT_EQ(plugin->gameHistory.size(), GetParam().gamesRead);
    matchStart();
    matchEnd();
    EXPECT_FALSE(std::filesystem::exists(statsFile() + ".bak"));
    const std::vector<std::string> lines = console();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kKeptAside), 0);
    EXPECT_EQ(readFileBytes(statsFile()), formatStatsRecords(plugin->gameHistory));
}

INSTANTIATE_TEST_SUITE_P(Files, WholeFileTest,
                         ::testing::Values(WholeCase{"AsWritten", records(3), 3},
                                           WholeCase{"WhiteSpaceAtTheEnd", records(3) + "\r\n \t\r\n", 3},
                                           WholeCase{"ByteOrderMark", "\xEF\xBB\xBF" + records(3), 3},
                                           WholeCase{"MoreThan25Games", records(40), 25},
                                           WholeCase{"Empty", "", 0},
                                           WholeCase{"NoFile", std::nullopt, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A file that cannot be opened (mode 000, for a user who is not root: the
// test drops root's privileges in a child) is kept aside too. Its owner may
// not write it either, so the save leaves it as it was, as an open for
// writing would.
TEST_F(MatchCommitTest, AFileThatCannotBeOpenedIsKeptAndLeftAsItWas) {
    // Mode 000 only stops a process that is not root, so the file is written, locked and played by
    // a child running as nobody.
    const std::string stored = records(3);
    const ChildOutcome child = runInChild(20, [&](int&) {
        // A returned reason instead of console lines makes the output comparison fail with that
        // reason.
        if (!becomeNobody(dir.path())) return std::string("cannot drop privileges");
        writeFileBytes(statsFile(), stored);
        std::filesystem::permissions(statsFile(), std::filesystem::perms::none);
        mainMenu();
        matchStart();
        matchEnd();
        std::string lines;
        for (const std::string& line : console()) lines += line + "\n";
        return lines;
    });
    ASSERT_TRUE(child.exited);
    // The expected order is the missing-file line at the menu, then the match start, then the
    // backup at the save. The failed write comes next and "Game Stats Saved" last.
    EXPECT_EQ(child.output, kMissingFile + "\nMatch Has Started\n" + kKeptAside + "\n" + kCannotWrite + "\nGame Stats Saved\n");
    // These checks run in the parent after the child ends: the unopenable file is unchanged, and
    // its backup holds the same bytes.
    EXPECT_EQ(readFileBytes(statsFile()), stored);
    EXPECT_EQ(readFileBytes(statsFile() + ".bak"), stored);
}

// The backup of a linked file holds what the link led to; the link stays.
TEST_F(MatchCommitTest, ALinkedFileThatCannotBeReadWholeIsKeptBesideTheLink) {
    // The stats name is a link into another folder; reading follows it, and the save updates the
    // link's target. History is the 2 readable games plus the new one.
    TempDir elsewhere;
    const std::string stored = records(2) + "garbage";
    writeFileBytes(elsewhere.file("stats.txt"), stored);
    std::filesystem::create_symlink(elsewhere.file("stats.txt"), statsFile());
    mainMenu();
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile() + ".bak"), stored);
    EXPECT_EQ(typeAt(statsFile()), S_IFLNK);
    EXPECT_EQ(readFileBytes(elsewhere.file("stats.txt")), formatStatsRecords(plugin->gameHistory));
    EXPECT_EQ(plugin->gameHistory.size(), 3u);
}

// A file of two million games: the history holds the newest 25, in order,
// and the reading does not hold the file in memory (measured in a child).
TEST_F(MatchCommitTest, ALargeFileIsStreamed) {
    // Each record is about 19 bytes, so the file is roughly 36 MiB. Writes are flushed in chunks
    // of just over 64 KiB.
    constexpr int kGames = 2'000'000;
    {
        std::ofstream file(statsFile(), std::ios::binary);
        std::string chunk;
        for (int i = 0; i < kGames; ++i) {
            chunk += std::to_string(i) + "\r\n1\r\n2\r\nL\r\n";
            if (chunk.size() > (1 << 16)) {
                file << chunk;
                chunk.clear();
            }
        }
        file << chunk;
    }
    // ru_maxrss is a peak and is counted in kilobytes on Linux, so dividing by 1024 gives MiB. A
    // fresh child is used so that an earlier, higher peak in the test process cannot hide the
    // growth.
    const ChildOutcome child = runInChild(120, [&](int&) {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        mainMenu();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        std::string report = std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " MiB";
        for (const GameRecord& game : plugin->gameHistory) report += " " + formatBoostUsed(game.boostUsed);
        // The report is "N MiB" followed by each boost. " backup" is appended if the reading
        // flagged the file for backup.
        return report + (plugin->backUpStatsBeforeSave ? " backup" : "");
    });
    ASSERT_TRUE(child.exited);
    std::istringstream report(child.output);
    long growth = 0;
    std::string unit;
    report >> growth >> unit;
    std::string expected;
    for (int i = kGames - 25; i < kGames; ++i) expected += " " + formatBoostUsed(i);
    std::string rest;
    std::getline(report, rest);
    // The expected rest holds boosts 1,999,975 to 1,999,999 in order and no " backup", so the
    // streamed file must also count as read whole.
    EXPECT_EQ(rest, expected);
    EXPECT_LT(growth, 16) << "the file is " << std::filesystem::file_size(statsFile()) / (1 << 20) << " MiB";
}

// ---------------------------------------------------------------- through the player

// Plays `scenario` with the built Quellix.so in `dir`, in a child process
// that an alarm ends, so that a blocked file operation fails the test
// instead of hanging it. `prepare` runs in the child first.
ChildOutcome playInChild(const TempDir& dir, const std::string& scenario, const std::function<void()>& prepare = {}) {
    // status receives the player's exit code. The returned text is the player's standard output.
    return runInChild(30, [&](int& status) {
        if (prepare) prepare();
        writeFileBytes(dir.file("test.scenario"), scenario);
        std::string out;
        std::string err;
        status = runSim({"play", dir.file("test.scenario"), "--plugin", quellixPluginPath(), "--workdir",
                         dir.path().string()},
                        out, err);
        return out;
    });
}

// A menu, which reads the file, and one match, which saves.
const std::string kOneMatch = "main-menu\nmatch-start\nmatch-end\n";

struct StandingCase {
    const char* name;
    Planted kind;
    bool throughALink;
};

void PrintTo(const StandingCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAFileTest : public ::testing::TestWithParam<StandingCase> {};

// Neither read nor saved over, nothing blocks, and the game goes on.
TEST_P(NotAFileTest, IsNeitherReadNorSavedOver) {
    TempDir dir;
    const std::string stats = dir.file("QuellixStats.txt");
    const std::string planted = GetParam().throughALink ? dir.file("elsewhere") : stats;
    // Some kinds, such as devices, may need privileges this machine lacks.
    if (!plant(GetParam().kind, planted)) GTEST_SKIP() << "this machine cannot make it";
    // The link text is relative, so it resolves against the folder that holds the link.
    if (GetParam().throughALink) std::filesystem::create_symlink("elsewhere", stats);

    // The bare match-end saves without a menu. The missing-file line still appears, because a save
    // reads the file first when nothing was read yet.
    for (const std::string& scenario : {kOneMatch, std::string("match-end\n")}) {
        const ChildOutcome child = playInChild(dir, scenario);
        ASSERT_TRUE(child.exited) << scenario << ": ended by signal " << child.signal;
        EXPECT_EQ(child.status, 0) << scenario;
        const std::string started = scenario == kOneMatch ? "Match Has Started\n" : "";
        EXPECT_EQ(child.output, "[console] Quellix loaded!!\n[console] " + kMissingFile + "\n" +
                                    (started.empty() ? "" : "[console] " + started) + "[console] " + kCannotWrite +
                                    "\n[console] Game Stats Saved\n[console] Quellix Out!\n")
            << scenario;
        EXPECT_EQ(typeAt(planted), typeOf(GetParam().kind));
        EXPECT_EQ(typeAt(stats), GetParam().throughALink ? S_IFLNK : typeOf(GetParam().kind));
        EXPECT_FALSE(std::filesystem::exists(stats + ".bak"));
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
    }
    // A directory's contents must survive as well as its type.
    if (GetParam().kind == Planted::Directory) {
        EXPECT_TRUE(std::filesystem::exists(planted + "/inside.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheName, NotAFileTest,
                         ::testing::Values(StandingCase{"Directory", Planted::Directory, false},
                                           StandingCase{"Fifo", Planted::Fifo, false},
                                           StandingCase{"Socket", Planted::Socket, false},
                                           StandingCase{"Device", Planted::Device, false},
                                           StandingCase{"LinkToADirectory", Planted::Directory, true},
                                           StandingCase{"LinkToADevice", Planted::Device, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// At the old fixed temporary name, and at the names this save's temporary
// could take: a link (to a file outside the folder) is never followed, a
// fifo never opened, and neither is removed. The parameter: links (true) or
// fifos at the first two names.
class PlantedTemporaryTest : public ::testing::TestWithParam<bool> {};

// The stats file holds one game, and a file outside the folder holds known text. Both must end up
// with only the expected bytes.
TEST_P(PlantedTemporaryTest, IsNeverOpenedOrFollowed) {
    TempDir dir;
    TempDir outside;
    const std::string stats = dir.file("QuellixStats.txt");
    writeFileBytes(stats, records(1));
    writeFileBytes(outside.file("victim"), "victim's own");
    const auto plantAt = [&](const std::string& name, bool link) {
        if (link) {
            std::filesystem::create_symlink(outside.file("victim"), dir.file(name));
        } else {
            plant(Planted::Fifo, dir.file(name));
        }
    };
    const bool link = GetParam();
    // The names are planted inside the child because the temporary names carry the pid of the
    // process that saves.
    const ChildOutcome child = playInChild(dir, kOneMatch, [&] {
        const std::string pid = std::to_string(::getpid());
        plantAt("QuellixStats.txt.tmp", link);
        plantAt("QuellixStats.txt." + pid + ".0.tmp", link);
        // The third name gets the other kind, so both links and fifos are tried at the names a
        // save may try.
        plantAt("QuellixStats.txt." + pid + ".1.tmp", !link);
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "[console] Quellix loaded!!\n[console] Match Has Started\n[console] Game Stats Saved\n"
                            "[console] Quellix Out!\n");
    EXPECT_EQ(readFileBytes(outside.file("victim")), "victim's own");
    EXPECT_EQ(typeAt(stats), S_IFREG);
    EXPECT_EQ(readFileBytes(stats), records(1) + "0\r\n0\r\n0\r\nL\r\n");
    EXPECT_EQ(typeAt(dir.file("QuellixStats.txt.tmp")), link ? S_IFLNK : S_IFIFO);
    // The three planted names remain, so the save used a name of its own and removed it.
    EXPECT_EQ(temporariesIn(dir.path()).size(), 3u) << "the planted ones only";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedTemporaryTest, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "Links" : "Fifos"; });

TEST(StatsFileThroughThePlayer, ALinkedFileStaysALinkAndItsTargetIsUpdated) {
    TempDir dir;
    TempDir elsewhere;
    const std::string stats = dir.file("QuellixStats.txt");
    writeFileBytes(elsewhere.file("mine.txt"), records(1));
    // The relative link text must read back unchanged after the save.
    const std::string linkText = std::filesystem::relative(elsewhere.path(), dir.path()) / "mine.txt";
    std::filesystem::create_symlink(linkText, stats);
    const ChildOutcome child = playInChild(dir, kOneMatch);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(typeAt(stats), S_IFLNK);
    EXPECT_EQ(std::filesystem::read_symlink(stats).string(), linkText);
    EXPECT_EQ(readFileBytes(elsewhere.file("mine.txt")), records(1) + "0\r\n0\r\n0\r\nL\r\n");
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
    EXPECT_TRUE(temporariesIn(elsewhere.path()).empty());
}

struct BitsCase {
    const char* name;
    mode_t existing;  // 0: no file yet
    mode_t umask;
    mode_t expected;
};

void PrintTo(const BitsCase& c, std::ostream* out) {
    *out << c.name;
}

class StatsFileBitsTest : public ::testing::TestWithParam<BitsCase> {};

// An existing file keeps its bits under any umask. A new file gets 0666 minus the umask: 022 gives
// 0644 and 027 gives 0640.
TEST_P(StatsFileBitsTest, AreKeptOrFollowTheUmask) {
    TempDir dir;
    const std::string stats = dir.file("QuellixStats.txt");
    if (GetParam().existing != 0) {
        writeFileBytes(stats, records(1));
        std::filesystem::permissions(stats, static_cast<std::filesystem::perms>(GetParam().existing));
    }
    // The umask is set inside the child, so the test process keeps its own.
    const ChildOutcome child = playInChild(dir, kOneMatch, [&] { ::umask(GetParam().umask); });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(permissionsOf(stats), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, StatsFileBitsTest,
                         ::testing::Values(BitsCase{"Private", 0600, 022, 0600}, BitsCase{"GroupReadable", 0640, 077, 0640},
                                           BitsCase{"NewUnderUmask022", 0, 022, 0644},
                                           BitsCase{"NewUnderUmask027", 0, 027, 0640}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Three games saved by an editor that writes a byte-order mark, then one match.
TEST(StatsFileThroughThePlayer, AByteOrderMarkLosesNoGame) {
    // The save drops the mark but loses none of the three games, and it makes no backup.
    TempDir dir;
    const std::string stats = dir.file("QuellixStats.txt");
    writeFileBytes(stats, "\xEF\xBB\xBF" + records(3));
    const ChildOutcome child = playInChild(dir, kOneMatch);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(readFileBytes(stats), records(3) + "0\r\n0\r\n0\r\nL\r\n");
    EXPECT_FALSE(std::filesystem::exists(stats + ".bak"));
}

}  // namespace
