// A file of games that was not read whole is never saved over unless its copy
// was kept as NAME.bak. When the copy cannot be kept, the save is skipped with
// one console line naming the file and why, the file stays as it was, and the
// game is saved at the next match end once the obstacle is gone. Both
// plug-ins, each its built library loaded by the real loader into a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "support/build_paths.h"
#include "support/file_kinds.h"
#include "support/temp_dir.h"
#include "support/trends_runner.h"
#include "velmora/host.h"

namespace {

namespace fs = std::filesystem;

const char* const kMainMenu = "Function TAGame.GFxData_MainMenu_TA.MainMenuAdded";
const char* const kMatchStart = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";
const char* const kMatchEnded = "Function TAGame.GameEvent_Soccar_TA.EventMatchEnded";

const std::string kTrendsRow = "2026-02-01T10:00:00Z,online,W,1.000,10.500,20.250,30.000,4.000,5.000,6.000,7.125,1,2\n";
// One match as each plug-in saves it, with the clock at 2026-01-01T00:00:00Z and no input.
const std::string kTrendsMatchRow = "2026-01-01T00:00:00Z,online,L,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0,0\n";
const std::string kStatsMatch = "0\r\n0\r\n0\r\nL\r\n";

struct PluginCase {
    const char* name;
    std::string library;
    std::string file;
    std::string stored;        // not read whole: a malformed tail
    std::string savedAfterTwo;  // the file once two more games are saved
    std::string keptLine;       // said when the copy is made
    std::string linePrefix;     // the plug-in's own lines start so
    const char* unreadWords;    // how the plug-in says "not read whole"
    std::vector<std::string> afterSkip;  // the lines that follow the skip at that match end
};

struct ObstacleCase {
    Planted kind;
    const char* words;
};

std::vector<PluginCase> plugins() {
    return {
        {"Quellix", builtPluginPath(), "QuellixStats.txt", "10\r\n1\r\n2\r\nW\r\ngarbage\r\n",
         "10\r\n1\r\n2\r\nW\r\n" + kStatsMatch + kStatsMatch,
         "QuellixStats.txt could not be read whole: kept it as QuellixStats.txt.bak", "", "could not be read whole",
         {"Could not open requested file.....", "Game Stats Saved"}},
        {"Trends", builtTrendsPluginPath(), "QuellixTrends.csv", kTrendsHeader + kTrendsRow + "broken\n",
         kTrendsHeader + kTrendsRow + kTrendsMatchRow + kTrendsMatchRow,
         "Quellix Trends: QuellixTrends.csv was not read whole: kept it as QuellixTrends.csv.bak", "Quellix Trends: ",
         "was not read whole", {}},
    };
}

class UnreadFileSaveTest : public ::testing::TestWithParam<std::tuple<int, ObstacleCase>> {
protected:
    UnreadFileSaveTest() { Velmora::Sim::WallClock::useVirtual(17'672'256'000'000'000); }
    ~UnreadFileSaveTest() override {
        loader.unload();
        Velmora::Sim::WallClock::useSystem();
    }
    void match() {
        host.events.fire(kMatchStart);
        host.events.fire(kMatchEnded);
    }

    TempDir dir;
    WorkingDirectory inside{dir.path()};
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader{host};
};

TEST_P(UnreadFileSaveTest, IsNotSavedOverUntilItsCopyIsKept) {
    const PluginCase plugin = plugins()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const ObstacleCase obstacle = std::get<1>(GetParam());
    const std::string path = dir.file(plugin.file);
    const std::string kept = path + ".bak";
    writeFileBytes(path, plugin.stored);
    ASSERT_TRUE(plant(obstacle.kind, kept));
    const std::string skipLine = plugin.linePrefix + plugin.file + " " + plugin.unreadWords +
                                 " and cannot be kept as " + plugin.file + ".bak (" + obstacle.words +
                                 "): not saving over it";

    host.game.mode = Velmora::Host::GameMode::Online;
    ASSERT_EQ(loader.load(plugin.library), "");
    host.events.fire(kMainMenu);
    host.console.clear();
    match();
    EXPECT_EQ(readFileBytes(path), plugin.stored) << "the old file stays as it is";
    EXPECT_EQ(typeAt(kept), typeOf(obstacle.kind)) << "and so does what stands at the kept name";
    std::vector<std::string> lines = host.console.lines();
    const auto skipped = std::find(lines.begin(), lines.end(), skipLine);
    ASSERT_NE(skipped, lines.end()) << "the line naming the file and why";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), skipLine), 1);
    EXPECT_EQ(std::vector<std::string>(skipped + 1, lines.end()), plugin.afterSkip);

    // The obstacle gone, the next match end keeps the copy and saves both games.
    fs::remove_all(kept);
    host.console.clear();
    match();
    EXPECT_EQ(readFileBytes(kept), plugin.stored);
    EXPECT_EQ(readFileBytes(path), plugin.savedAfterTwo);
    lines = host.console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), plugin.keptLine), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), skipLine), 0);
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    BothPlugins, UnreadFileSaveTest,
    ::testing::Combine(::testing::Values(0, 1),
                       ::testing::Values(ObstacleCase{Planted::Directory, "it is a directory, not a regular file"},
                                         ObstacleCase{Planted::Fifo, "it is a fifo, not a regular file"})),
    [](const auto& caseInfo) {
        return std::string(std::get<0>(caseInfo.param) == 0 ? "Quellix" : "Trends") +
               (std::get<1>(caseInfo.param).kind == Planted::Directory ? "Directory" : "Fifo");
    });

}  // namespace
