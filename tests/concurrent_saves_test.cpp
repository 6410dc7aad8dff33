// Two game processes saving into one folder while a third reads: every
// reading finds one of the files that were saved, whole.
//   QUELLIX_CONCURRENT_MATCHES=1800 build/tests/concurrent_saves_test   (3,600 saves)
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "scenario_runner.h"
#include "support/file_kinds.h"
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

}  // namespace
