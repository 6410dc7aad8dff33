// QuellixTrends.csv as the built Quellix Trends reads and saves it: the header,
// the order of the rows, the 10,000 kept, malformed rows skipped and counted,
// the locale, and names that hold no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "support/file_kinds.h"
#include "support/trends_runner.h"
#include "velmora/safe_file.h"
#include "velmora/host.h"

namespace {

namespace fs = std::filesystem;

// One short online match: a second at tank 40.
const std::string kMatch = "mode online\nmatch-start\ntank 40\ninput\nwait 1\nmatch-end\n";
const std::string kMatchRow =
    "2026-01-01T00:00:01Z,online,L,1.000,0.000,0.000,0.000,0.000,0.000,0.000,40.000,0,0\n";

// A stored row told apart from the others by its duration.
std::string storedRow(int n) {
    return "2026-02-01T10:00:00Z,online,W," + std::to_string(n) + ".000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n";
}

std::string storedRows(int first, int last) {
    std::string rows;
    for (int n = first; n <= last; ++n) rows += storedRow(n);
    return rows;
}

TEST(TrendsFileTest, HeaderThenOneRowPerMatchOldestFirst) {
    TempDir dir;
    const TrendsPlay first = playTrends(dir,
                                        "clock 2026-03-01T20:00:00Z\n" + kMatch +
                                            "clock 2026-03-02T21:30:00Z\nmode freeplay\nmatch-start\ntank 100\ninput\n"
                                            "wait 2\nstat Win\nmatch-end\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.console(), std::vector<std::string>{"Quellix Trends: loaded 0 games"});
    const std::string twoRows =
        kTrendsHeader +
        "2026-03-01T20:00:01Z,online,L,1.000,0.000,0.000,0.000,0.000,0.000,0.000,40.000,0,0\n"
        "2026-03-02T21:30:02Z,freeplay,W,2.000,0.000,0.000,0.000,0.000,0.000,100.000,100.000,0,0\n";
    ASSERT_EQ(first.csv, twoRows);

    // The next run reads them back and adds its own after them.
    const TrendsPlay second = playTrends(dir, kMatch);
    EXPECT_EQ(second.console(), std::vector<std::string>{"Quellix Trends: loaded 2 games"});
    EXPECT_EQ(second.csv, twoRows + kMatchRow);
}

// The history holds the newest 10,000; the file takes each match's row at its
// end and is written again, with the newest 10,000, only once it has grown a
// tenth past them.
TEST(TrendsFileTest, KeepsTheNewestTenThousandRows) {
    const struct {
        int stored;
        const char* loaded;
        int oldestInFile;  // after one more match
    } cases[] = {
        {9'999, "Quellix Trends: loaded 9999 games", 1},
        {10'003, "Quellix Trends: loaded 10000 games", 1},
        {10'999, "Quellix Trends: loaded 10000 games", 1},
        {11'000, "Quellix Trends: loaded 10000 games", 1'002},
        {12'500, "Quellix Trends: loaded 10000 games", 2'502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        const TrendsPlay played = playTrends(dir, kMatch, kTrendsHeader + storedRows(1, c.stored));
        EXPECT_EQ(played.console(), std::vector<std::string>{c.loaded});
        ASSERT_TRUE(played.csv.has_value());
        EXPECT_TRUE(*played.csv == kTrendsHeader + storedRows(c.oldestInFile, c.stored) + kMatchRow)
            << "the file starts " << played.csv->substr(0, 300);
    }
}

// The built plug-in loaded into a host in this process, on the virtual clock
// at 2026-01-01T00:00:00Z, so that a test can act between the load and a
// match end as another game would.
class LoadedTrends {
public:
    explicit LoadedTrends(const TempDir& dir) : inside_(dir.path()) {
        Velmora::Sim::WallClock::useVirtual(17'672'256'000'000'000);
        loaded = loader_.load(builtTrendsPluginPath());
        host.game.mode = Velmora::Host::GameMode::Online;
    }
    ~LoadedTrends() {
        loader_.unload();
        Velmora::Sim::WallClock::useSystem();
    }
    void match() {
        host.events.fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState");
        host.events.fire("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded");
    }

    Velmora::Host::HostState host;
    std::string loaded;  // the loader's error, empty when loaded

private:
    WorkingDirectory inside_;
    Velmora::Sim::PluginLoader loader_{host};
};

const std::string kQuietMatchRow =
    "2026-01-01T00:00:00Z,online,L,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0,0\n";

// When the file is written whole again, rows another game appended since this
// one's load stay: it is read again first.
TEST(TrendsFileTest, RowsAnotherGameAppendedSinceTheLoadSurviveARewrite) {
    const struct {
        const char* name;
        std::string stored;
        std::string expected;  // the file after one match end
        const char* consoleLast;
    } cases[] = {
        // Compacted: 11,002 rows and the match's, the newest 10,000 kept.
        {"Compacted", kTrendsHeader + storedRows(1, 11'000),
         kTrendsHeader + storedRows(1'004, 11'000) + storedRow(20'000) + storedRow(20'001) + kQuietMatchRow,
         "Quellix Trends: loaded 10000 games"},
        // Not read whole: kept aside, then written without the broken line.
        {"NotReadWhole", kTrendsHeader + storedRow(1) + "broken\n",
         kTrendsHeader + storedRow(1) + storedRow(20'000) + storedRow(20'001) + kQuietMatchRow,
         "Quellix Trends: QuellixTrends.csv was not read whole: kept it as QuellixTrends.csv.bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir.file(kTrendsFile), c.stored);
        LoadedTrends game(dir);
        ASSERT_EQ(game.loaded, "");
        ASSERT_TRUE(Velmora::SafeFile::appendLine(dir.file(kTrendsFile), storedRow(20'000) + storedRow(20'001)).ok());
        game.match();
        EXPECT_EQ(game.host.console.lines().back(), c.consoleLast);
        EXPECT_TRUE(readFileBytes(dir.file(kTrendsFile)) == c.expected)
            << readFileBytes(dir.file(kTrendsFile)).substr(0, 400);
    }
}

// A match end adds its line and leaves every byte before it as it was, in
// whatever form a spreadsheet wrote it.
TEST(TrendsFileTest, AMatchEndAppendsItsRowAndChangesNothingElse) {
    const std::string stored = "\xEF\xBB\xBF" + kTrendsHeader +
                               "\"2026-02-01T10:00:00Z\",online,W,1.5,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\r\n"
                               "\n" + storedRow(2);
    TempDir dir;
    const TrendsPlay played = playTrends(dir, kMatch + kMatch, stored);
    EXPECT_EQ(played.console(), std::vector<std::string>{"Quellix Trends: loaded 2 games"});
    EXPECT_EQ(played.csv, stored + kMatchRow + kMatchRow.substr(0, 18) + "2" + kMatchRow.substr(19));
    EXPECT_FALSE(fs::exists(dir.file(kTrendsFile + ".bak")));
}

// A last line without its line feed was cut short by a crash: dropped without
// a word, and gone from the file at the next save, which writes it again.
TEST(TrendsFileTest, ALastLineCutShortIsDroppedQuietly) {
    for (const std::size_t cut : {std::size_t{1}, std::size_t{30}, storedRow(2).size() - 2}) {
        SCOPED_TRACE(cut);
        TempDir dir;
        const TrendsPlay played = playTrends(dir, kMatch, kTrendsHeader + storedRow(1) + storedRow(2).substr(0, cut));
        EXPECT_EQ(played.console(), std::vector<std::string>{"Quellix Trends: loaded 1 games"});
        EXPECT_EQ(played.csv, kTrendsHeader + storedRow(1) + kMatchRow);
        EXPECT_FALSE(fs::exists(dir.file(kTrendsFile + ".bak")));

        const TrendsPlay next = playTrends(dir, kMatch);
        EXPECT_EQ(next.console(), std::vector<std::string>{"Quellix Trends: loaded 2 games"});
    }
}

// A whole last row without its line feed, as an editor or a spreadsheet
// writes a file, is a row: kept, counted, and the next row starts on a line
// of its own after it, the file otherwise as it was.
TEST(TrendsFileTest, AWholeLastRowWithoutItsLineFeedIsKept) {
    const struct {
        const char* name;
        std::string stored;
        std::size_t loaded;
    } cases[] = {
        {"a row", kTrendsHeader + storedRow(1) + storedRow(2).substr(0, storedRow(2).size() - 1), 2},
        {"a row ending in CR", kTrendsHeader + storedRow(1).substr(0, storedRow(1).size() - 1) + "\r", 1},
        {"a quoted row", kTrendsHeader + "\"2026-02-01T10:00:00Z\",online,W,1.5,10.500,20.250,30.000,4.000,5.000,"
                                         "6.000,7.125,1,\"2\"", 1},
        {"the header alone", kTrendsHeader.substr(0, kTrendsHeader.size() - 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const TrendsPlay played = playTrends(dir, kMatch, c.stored);
        EXPECT_EQ(played.console(),
                  std::vector<std::string>{"Quellix Trends: loaded " + std::to_string(c.loaded) + " games"});
        EXPECT_EQ(played.csv, c.stored + "\n" + kMatchRow);
        EXPECT_FALSE(fs::exists(dir.file(kTrendsFile + ".bak")));
        const TrendsPlay next = playTrends(dir, "mode online\n");
        EXPECT_EQ(next.console(),
                  std::vector<std::string>{"Quellix Trends: loaded " + std::to_string(c.loaded + 1) + " games"});
    }
}

// A file that never ends (a link to /proc/self/pagemap, which reads as a
// regular file of endless bytes): the load stops at its limit with one line,
// and the file, which cannot be copied whole, is neither copied past that
// limit nor saved over.
TEST(TrendsFileTest, AFileThatNeverEndsIsReadAndCopiedUpToALimitOnly) {
    struct stat pagemap;
    if (::stat("/proc/self/pagemap", &pagemap) != 0 || !S_ISREG(pagemap.st_mode)) GTEST_SKIP() << "no pagemap";
    TempDir dir;
    fs::create_symlink("/proc/self/pagemap", dir.file(kTrendsFile));
    writeFileBytes(dir.file("trends.scenario"), kMatch);
    TrendsPlay played;  // the file is not read afterwards: it never ends
    played.status = runSim({"play", dir.file("trends.scenario"), "--plugin", builtTrendsPluginPath(), "--workdir",
                            dir.path().string()},
                           played.out, played.err);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.console(),
              (std::vector<std::string>{
                  "Quellix Trends: cannot read QuellixTrends.csv whole: it is larger than 64 MiB; the rows before count",
                  "Quellix Trends: loaded 0 games",
                  "Quellix Trends: QuellixTrends.csv was not read whole and cannot be kept as QuellixTrends.csv.bak "
                  "(the file is too large): not saving over it",
              }));
    EXPECT_EQ(fs::read_symlink(dir.file(kTrendsFile)), "/proc/self/pagemap");
    EXPECT_FALSE(fs::exists(dir.file(kTrendsFile + ".bak")));
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Every value the reader accepts is written back as the same value, and read
// again; one it would not read back is refused in the first place. The file is
// written again from what was read because of the broken line beside it.
TEST(TrendsFileTest, EveryAcceptedValueReadsBackTheSame) {
    const struct {
        const char* duration;
        const char* bigPads;
        const char* written;  // the row as saved; nullptr: the row is skipped
    } cases[] = {
        {"999999999999.999", "999999999999", "999999999999.999,10.500,20.250,30.000,4.000,5.000,6.000,7.125,999999999999"},
        {"999999999999.9994", "1", "999999999999.999,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1"},
        {"999999999999.9995", "1", nullptr},
        {"999999999999.9999", "1", nullptr},
        {"1000000000000", "1", nullptr},
        {"1.0005", "0000000000007", "1.001,10.500,20.250,30.000,4.000,5.000,6.000,7.125,7"},
        {"0", "0", "0.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,0"},
        {"1.000", "1000000000000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration + std::string(" ") + c.bigPads);
        const std::string row = std::string("2026-02-01T10:00:00Z,online,W,") + c.duration +
                                ",10.500,20.250,30.000,4.000,5.000,6.000,7.125," + c.bigPads + ",2\n";
        TempDir dir;
        const TrendsPlay played = playTrends(dir, kMatch, kTrendsHeader + "broken\n" + row);
        const std::string skipped = c.written ? "1" : "2";
        EXPECT_EQ(played.console(), (std::vector<std::string>{
                                        std::string("Quellix Trends: loaded ") + (c.written ? "1" : "0") + " games",
                                        "Quellix Trends: skipped " + skipped + " malformed rows of QuellixTrends.csv",
                                        "Quellix Trends: QuellixTrends.csv was not read whole: kept it as "
                                        "QuellixTrends.csv.bak"}));
        const std::string saved = c.written ? std::string("2026-02-01T10:00:00Z,online,W,") + c.written + ",2\n" : "";
        EXPECT_EQ(played.csv, kTrendsHeader + saved + kMatchRow);

        const TrendsPlay again = playTrends(dir, kMatch);
        EXPECT_EQ(again.console(), std::vector<std::string>{std::string("Quellix Trends: loaded ") +
                                                            (c.written ? "2" : "1") + " games"});
    }
}

TEST(TrendsFileTest, MalformedRowsAreSkippedAndCountedInOneLine) {
    const std::string valid = storedRow(1);
    const std::string fields = valid.substr(valid.find(','));  // ",online,W,1.000,...\n"
    const std::vector<std::string> malformed{
        "2026-02-01T10:00:00Z,online,W,1.000\n",                   // too few fields
        valid.substr(0, valid.size() - 1) + ",9\n",                // one too many
        "2026-02-30T10:00:00Z" + fields,                           // no such day
        "2026-02-01 10:00:00" + fields,                            // another time form
        "2026-02-01T10:00:00Z,ranked,W,1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,D,1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,W,\"1,500\",10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,W,-1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,W,1e3,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,W,,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "2026-02-01T10:00:00Z,online,W,1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1.5,2\n",
        "2026-02-01T10:00:00Z,on\"line,W,1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n",
        "\"2026-02-01T10:00:00Z\"x" + fields,                       // text after a closing quote
        "\"2026-02-01T10:00:00Z" + fields,                          // a quote left open to the line's end
        std::string(100'000, '7') + "\n",                           // a huge line
    };
    // Kept: quoted fields, CR LF, more decimals (rounded), blank lines.
    const std::string quoted =
        "\"2026-02-01T10:00:00Z\",\"online\",\"L\",\"2.000\",\"10.500\",\"20.250\",\"30.000\",\"4.000\",\"5.000\","
        "\"6.000\",\"7.125\",\"1\",\"2\"\n";
    const std::string crlf = "2026-02-01T10:00:00Z,online,W,3.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\r\n";
    const std::string extraDecimals =
        "2026-02-01T10:00:00Z,online,W,4.0005,10.5004,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n";

    std::string file = "\xEF\xBB\xBF" + kTrendsHeader + valid + "\n";
    for (const std::string& line : malformed) file += line;
    file += quoted + "\n\n" + crlf + extraDecimals;
    // A line end inside quotes ends the line all the same: two broken lines,
    // and the next is read as it should be.
    file += "\"2026-02-01\nT10:00:00Z\"" + fields + storedRow(5);
    // Last, a quote that never closes: it costs its own line only.
    file += "\"2026-02-01T10:00:00Z,online,W\n" + storedRow(6);

    TempDir dir;
    const TrendsPlay played = playTrends(dir, kMatch, file);
    EXPECT_EQ(played.console(), (std::vector<std::string>{
                                    "Quellix Trends: loaded 6 games",
                                    "Quellix Trends: skipped " + std::to_string(malformed.size() + 3) +
                                        " malformed rows of QuellixTrends.csv",
                                    "Quellix Trends: QuellixTrends.csv was not read whole: kept it as "
                                    "QuellixTrends.csv.bak",
                                }));
    // Nothing is lost: the file as it was is kept aside before the save.
    EXPECT_EQ(readFileBytes(dir.file("QuellixTrends.csv.bak")), file);
    EXPECT_EQ(played.csv,
              kTrendsHeader + valid +
                  "2026-02-01T10:00:00Z,online,L,2.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n"
                  "2026-02-01T10:00:00Z,online,W,3.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n"
                  "2026-02-01T10:00:00Z,online,W,4.001,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n" +
                  storedRow(5) + storedRow(6) + kMatchRow);
}

TEST(TrendsFileTest, AFirstLineThatIsNotTheHeaderIsReadAsARow) {
    TempDir dir;
    const TrendsPlay played = playTrends(dir, kMatch, storedRow(1) + "ended_utc,mode\n");
    EXPECT_EQ(played.console(),
              (std::vector<std::string>{
                  "Quellix Trends: loaded 1 games", "Quellix Trends: skipped 1 malformed rows of QuellixTrends.csv",
                  "Quellix Trends: QuellixTrends.csv was not read whole: kept it as QuellixTrends.csv.bak"}));
    EXPECT_EQ(played.csv, kTrendsHeader + storedRow(1) + kMatchRow);
}

// Reals with '.' and the same bytes whatever the locale: the file, the overlay
// and the page.
TEST(TrendsFileTest, CommaDecimalLocaleChangesNothing) {
    const std::string scenario =
        "mode online\nset trends_overlay_enable 1\nmatch-start\ntank 100\nrate 0.37\ninput\nboost on\nwait 0.7\n"
        "boost off\npickup small\nwait 1.3\nshow overlay\nshow page\nmatch-end\nshow page\n";
    TempDir plainDir;
    const TrendsPlay plain = playTrends(plainDir, scenario);

    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale (scripts/setup makes it)";
    std::locale::global(std::locale("de_DE.UTF-8"));
    char comma[8];
    std::snprintf(comma, sizeof comma, "%.1f", 1.5);
    TempDir germanDir;
    const TrendsPlay german = playTrends(germanDir, scenario);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");

    ASSERT_STREQ(comma, "1,5") << "the locale writes a comma";
    ASSERT_TRUE(plain.csv.has_value());
    EXPECT_NE(plain.csv->find(",2.000,25.900,777.003,12.000,"), std::string::npos) << *plain.csv;
    EXPECT_EQ(german.csv, plain.csv);
    EXPECT_NE(plain.out.find("\"Boost Per Minute: 777.0\""), std::string::npos) << plain.out;
    EXPECT_EQ(german.out, plain.out);
}

// A directory or a fifo at the name: nothing blocks, nothing is read or kept
// aside, and nothing is saved over it.
TEST(TrendsFileTest, NoRegularFileAtTheNameIsLeftAlone) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "fifo" : "directory");
        TempDir dir;
        const std::string path = dir.file(kTrendsFile);
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            fs::create_directory(path);
        }
        const TrendsPlay played = playTrends(dir, kMatch);
        EXPECT_EQ(played.status, 0);
        const std::string standing = fifo ? "it is a fifo, not a regular file" : "it is a directory, not a regular file";
        EXPECT_EQ(played.console(), (std::vector<std::string>{
                                        "Quellix Trends: cannot read QuellixTrends.csv: " + standing,
                                        "Quellix Trends: loaded 0 games",
                                        "Quellix Trends: cannot save QuellixTrends.csv: " + standing,
                                    }));
        EXPECT_EQ(fs::status(path).type(), fifo ? fs::file_type::fifo : fs::file_type::directory);
        EXPECT_FALSE(fs::exists(path + ".bak"));
    }
}

// A save that fails says so.
TEST(TrendsFileTest, ASaveThatFailsIsReported) {
    TempDir dir;
    WorkingDirectory inside(dir.path());
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader(host);
    ASSERT_EQ(loader.load(builtTrendsPluginPath()), "");
    fs::create_directory(dir.file(kTrendsFile));  // after the load, which found nothing
    host.game.mode = Velmora::Host::GameMode::Online;
    host.events.fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState");
    host.events.fire("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded");
    EXPECT_EQ(host.console.lines(), (std::vector<std::string>{
                                        "Quellix Trends: loaded 0 games",
                                        "Quellix Trends: cannot save QuellixTrends.csv: it is a directory, not a "
                                        "regular file",
                                    }));
    EXPECT_TRUE(fs::is_directory(dir.file(kTrendsFile)));
    loader.unload();
}

}  // namespace
