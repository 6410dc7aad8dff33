// Two game processes saving into one folder while a third reads: every
// reading finds one of the files that were saved, whole. Quellix saves its
// file whole; Quellix Trends appends a row a match, and a game killed while
// appending loses no row that was whole.
//   QUELLIX_CONCURRENT_MATCHES=1800 build/tests/concurrent_saves_test   (3,600 saves)
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/file_kinds.h"
#include "support/trends_runner.h"
#include "stats/stats_format.h"
#include "stats/stats_reader.h"
#include "velmora/safe_file.h"

namespace {

namespace SafeFile = Velmora::SafeFile;

struct Readings {
    int whole = 0;
    int missing = 0;
    int empty = 0;
    int torn = 0;  // not read whole, or not the 25 games every save writes
    int invalid = 0;  // read whole, but not as the plug-in writes it
};

void look(const std::string& path, Readings& readings) {
    SafeFile::Reader file;
    const SafeFile::Result opened = file.open(path);
    if (!opened.ok()) {
        ++readings.missing;
        return;
    }
    std::string bytes;
    char chunk[4096];
    for (std::size_t count = 1; count > 0;) {
        if (!file.read(chunk, sizeof chunk, count).ok()) break;
        bytes.append(chunk, count);
    }
    StatsReader reader;
    if (reader.feed(bytes)) reader.finish();
    GameHistory games;
    reader.appendNewestTo(games);
    if (bytes.empty()) {
        ++readings.empty;
    } else if (!reader.readWhole() || reader.recordsRead() != kMaxHistory) {
        ++readings.torn;
    } else if (formatStatsRecords(games) != bytes) {
        ++readings.invalid;
    } else {
        ++readings.whole;
    }
}

TEST(ConcurrentSaves, AReaderOnlyEverSeesWholeFiles) {
    TempDir dir;
    TempDir scenarios;
    const std::string stats = dir.file("QuellixStats.txt");
    // 25 games stored: every save then writes 25, so a cut shows in the count.
    std::string stored;
    for (int i = 0; i < 25; ++i) stored += std::to_string(i) + ".25\r\n1\r\n2\r\nW\r\n";
    writeFileBytes(stats, stored);

    const char* configured = std::getenv("QUELLIX_CONCURRENT_MATCHES");
    const int matches = configured ? std::atoi(configured) : 150;
    std::string scenario = "main-menu\n";
    for (int i = 0; i < matches; ++i) {
        scenario += "match-start\n";
        for (int pad = 0; pad < i % 4; ++pad) scenario += "pickup small\n";
        scenario += "match-end\n";
    }
    writeFileBytes(scenarios.file("saves.scenario"), scenario);

    pid_t players[2];
    for (pid_t& player : players) {
        player = ::fork();
        ASSERT_GE(player, 0);
        if (player == 0) {
            std::string out;
            std::string err;
            ::_exit(runSim({"play", scenarios.file("saves.scenario"), "--plugin", quellixPluginPath(), "--workdir",
                            dir.path().string()},
                           out, err));
        }
    }

    Readings readings;
    int running = 2;
    int statuses[2] = {-1, -1};
    while (running > 0) {
        look(stats, readings);
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            if (statuses[i] == -1 && ::waitpid(players[i], &status, WNOHANG) == players[i]) {
                statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                --running;
            }
        }
    }
    look(stats, readings);

    const int reads = readings.whole + readings.missing + readings.empty + readings.torn + readings.invalid;
    std::cout << 2 * matches << " saves, " << reads << " readings: " << readings.whole << " whole, "
              << readings.missing << " missing, " << readings.empty << " empty, " << readings.torn << " torn, "
              << readings.invalid << " invalid\n";
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
    EXPECT_EQ(readings.missing, 0);
    EXPECT_EQ(readings.empty, 0);
    EXPECT_EQ(readings.torn, 0);
    EXPECT_EQ(readings.invalid, 0);
    EXPECT_EQ(readings.whole, reads);
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// ---------------------------------------------------------------- Quellix Trends' appends

// A row as Quellix Trends writes it.
bool isWholeRow(const std::string& line) {
    static const std::regex row(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,(online|freeplay|offline),[WL](,\d+\.\d{3}){8},\d+,\d+)");
    return std::regex_match(line, row);
}

struct TrendsReading {
    bool readable = false;
    std::size_t rows = 0;      // whole rows
    bool brokenBeforeEnd = false;  // a line that is not a whole row, before the last
    bool lastLineCut = false;  // the file ends without its line feed
};

TrendsReading lookAtTrends(const std::string& path) {
    TrendsReading reading;
    SafeFile::Reader file;
    if (!file.open(path).ok()) return reading;
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t count = 1; count > 0;) {
        if (!file.read(chunk, sizeof chunk, count).ok()) return reading;
        bytes.append(chunk, count);
    }
    reading.readable = true;
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = bytes.substr(at, end - at);
        if (at == 0 && line + "\n" == kTrendsHeader) continue;
        if (isWholeRow(line)) {
            ++reading.rows;
        } else {
            reading.brokenBeforeEnd = true;
        }
    }
    reading.lastLineCut = at < bytes.size();
    return reading;
}

std::string trendsMatches(int count) {
    std::string scenario = "mode online\n";
    for (int i = 0; i < count; ++i) scenario += "match-start\ntank 40\ninput\nwait 0.05\nmatch-end\n";
    return scenario;
}

pid_t playInChild(const std::string& scenarioPath, const TempDir& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::string out;
        std::string err;
        ::_exit(runSim({"play", scenarioPath, "--plugin", builtTrendsPluginPath(), "--workdir", dir.path().string()},
                       out, err));
    }
    return child;
}

std::string storedTrendsRows(int count) {
    std::string rows;
    for (int i = 0; i < count; ++i) {
        rows += "2026-02-01T10:00:00Z,online,W," + std::to_string(i) + ".000,1.000,2.000,3.000,4.000,5.000,6.000,7.125,1,2\n";
    }
    return rows;
}

// Matches whose rows tell the game apart by the year they end in, and each
// other by the minute: a row lost or written twice shows.
std::string taggedMatches(int count, int year) {
    std::string scenario = "mode online\nclock " + std::to_string(year) + "-01-01T00:00:00Z\n";
    for (int i = 0; i < count; ++i) scenario += "match-start\ntank 40\ninput\nclock +60\nmatch-end\n";
    return scenario;
}

// How many rows of `year` the file holds, and whether each is there once.
struct TaggedRows {
    std::size_t count = 0;
    bool distinct = true;
};

TaggedRows taggedRows(const std::string& path, int year) {
    const std::string bytes = readFileBytes(path);
    const std::string prefix = std::to_string(year) + "-";
    std::set<std::string> seen;
    TaggedRows rows;
    for (std::size_t at = 0, end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
        if (bytes.compare(at, prefix.size(), prefix) != 0) continue;
        ++rows.count;
        if (!seen.insert(bytes.substr(at, 20)).second) rows.distinct = false;
    }
    return rows;
}

// Two games appending into one file while a reader reads: no reading shows a
// broken row, and in the end every row of both is there, once; also when
// neither found a file and both make it at their first match end, when the
// file's name is a link to the user's synced folder (appends go through it),
// and when both compact the file past 11,000 rows while the other appends
// (each holds the file's turn from its read to its rename).
TEST(ConcurrentSaves, TrendsAppendsOfTwoGamesAllLandWhole) {
    const struct {
        const char* name;
        int stored;  // -1: no file
        bool link;
    } cases[] = {
        {"a file of 10 games", 10, false},
        {"no file", -1, false},
        {"a link to a file of 10 games elsewhere", 10, true},
        {"compacted past 11,000 rows", 10'990, false},
        {"compacted past 11,000 rows through a link", 10'990, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir synced;
        TempDir scenarios;
        const std::string csv = dir.file(kTrendsFile);
        const std::string real = c.link ? synced.file("trends.csv") : csv;
        if (c.stored >= 0) writeFileBytes(real, kTrendsHeader + storedTrendsRows(c.stored));
        if (c.link) std::filesystem::create_symlink(real, csv);
        const char* configured = std::getenv("QUELLIX_CONCURRENT_MATCHES");
        const int matches = configured ? std::atoi(configured) : 150;
        writeFileBytes(scenarios.file("first.scenario"), taggedMatches(matches, 2031));
        writeFileBytes(scenarios.file("second.scenario"), taggedMatches(matches, 2032));

        const pid_t players[2] = {playInChild(scenarios.file("first.scenario"), dir),
                                  playInChild(scenarios.file("second.scenario"), dir)};
        ASSERT_GT(players[0], 0);
        ASSERT_GT(players[1], 0);
        int readings = 0;
        int broken = 0;
        int statuses[2] = {-1, -1};
        for (int running = 2; running > 0;) {
            const TrendsReading reading = lookAtTrends(csv);
            ++readings;
            // No file yet is fine before the first match end.
            if ((c.stored >= 0 && !reading.readable) || reading.brokenBeforeEnd) ++broken;
            for (int i = 0; i < 2; ++i) {
                int status = 0;
                if (statuses[i] == -1 && ::waitpid(players[i], &status, WNOHANG) == players[i]) {
                    statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    --running;
                }
            }
        }
        const TrendsReading last = lookAtTrends(csv);
        std::cout << c.name << ": " << 2 * matches << " appends, " << readings << " readings, " << broken
                  << " broken\n";
        EXPECT_EQ(statuses[0], 0);
        EXPECT_EQ(statuses[1], 0);
        EXPECT_EQ(broken, 0);
        EXPECT_FALSE(last.brokenBeforeEnd);
        EXPECT_FALSE(last.lastLineCut);
        if (c.stored < 11'000 - 2 * matches) {
            EXPECT_EQ(last.rows, static_cast<std::size_t>(std::max(c.stored, 0) + 2 * matches));
        }
        for (const int year : {2031, 2032}) {
            const TaggedRows rows = taggedRows(real, year);
            EXPECT_EQ(rows.count, static_cast<std::size_t>(matches)) << "the rows of the game of " << year;
            EXPECT_TRUE(rows.distinct) << "the rows of the game of " << year;
        }
        if (c.link) {
            EXPECT_EQ(std::filesystem::read_symlink(csv), real) << "the link stays";
        }
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
        EXPECT_TRUE(temporariesIn(synced.path()).empty());
    }
}

// A game killed at any moment of a long session: every row that was whole
// stays, at most the last line is cut short, and the next game reads the
// rows without a word about it and appends on a line of its own.
TEST(ConcurrentSaves, TrendsKilledWhileAppendingLosesNoWholeRow) {
    TempDir dir;
    TempDir scenarios;
    const std::string csv = dir.file(kTrendsFile);
    writeFileBytes(csv, kTrendsHeader + storedTrendsRows(3));
    writeFileBytes(scenarios.file("long.scenario"), trendsMatches(20'000));
    const char* configured = std::getenv("QUELLIX_KILL_ROUNDS");
    const int rounds = configured ? std::max(1, std::atoi(configured) / 10) : 8;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delayMicroseconds(0, 50'000);
    std::size_t rows = 3;
    for (int round = 0; round < rounds; ++round) {
        const pid_t player = playInChild(scenarios.file("long.scenario"), dir);
        ASSERT_GT(player, 0);
        // Killed once it is appending, at a random moment.
        for (int wait = 0; wait < 200'000 && lookAtTrends(csv).rows <= rows; ++wait) ::usleep(100);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(player, SIGKILL);
        ::waitpid(player, nullptr, 0);

        const TrendsReading killed = lookAtTrends(csv);
        ASSERT_TRUE(killed.readable);
        ASSERT_FALSE(killed.brokenBeforeEnd) << "round " << round;
        ASSERT_GT(killed.rows, rows) << "round " << round;

        // The next game: the rows so far, and one more.
        const TrendsPlay next = playTrends(dir, trendsMatches(1));
        const std::size_t loaded = std::min<std::size_t>(killed.rows, 10'000);
        ASSERT_EQ(next.console(),
                  std::vector<std::string>{"Quellix Trends: loaded " + std::to_string(loaded) + " games"})
            << "round " << round;
        const TrendsReading after = lookAtTrends(csv);
        ASSERT_FALSE(after.brokenBeforeEnd) << "round " << round;
        ASSERT_FALSE(after.lastLineCut) << "round " << round;
        ASSERT_EQ(after.rows, killed.rows + 1) << "round " << round;
        rows = after.rows;
    }
    std::cout << rounds << " games killed while appending; " << rows << " rows\n";
}

}  // namespace
