// Quellix Trends loaded beside Quellix, each by the real loader into one host,
// as a host with both plug-ins runs them: Quellix's transcript and its
// statistics file are exactly what Quellix alone gives, and Trends keeps a row
// for every match.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/scenario/scenario_player.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "velmora/host.h"

namespace {

struct Played {
    std::string transcript;  // Quellix's lines: the player's output without Trends' console lines
    std::string stats;       // QuellixStats.txt
    std::string trends;      // QuellixTrends.csv, when Trends was loaded
    std::string errors;
};

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

Played play(const std::string& scenarioName, bool withTrends) {
    TempDir dir;
    WorkingDirectory inside(dir.path());
    const std::string path = std::string(SCENARIOS_DIR) + "/" + scenarioName + ".scenario";
    std::ostringstream out;
    std::ostringstream err;
    {
        Velmora::Host::HostState host;
        auto parsed = Velmora::Sim::Scenario::parseScenario(readFileBytes(path), path, host.events);
        EXPECT_TRUE(parsed.errors.empty());
        host.console.setSink([&out](const std::string& line) { out << "[console] " << line << '\n'; });
        Velmora::Sim::Screen screen;
        Velmora::Sim::PluginLoader quellix(host);
        Velmora::Sim::PluginLoader trends(host);
        EXPECT_EQ(quellix.load(builtPluginPath()), "");
        if (withTrends) {
            EXPECT_EQ(trends.load(builtTrendsPluginPath()), "");
        }
        Velmora::Sim::Scenario::Player player(host, quellix, screen, {builtPluginPath()}, out, err);
        EXPECT_TRUE(player.run(parsed.script));
        trends.unload();
        quellix.unload();
        EXPECT_TRUE(host.takeFaults().empty());
        Velmora::Sim::WallClock::useSystem();
    }
    Played played;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[console] Quellix Trends: ", 0) != 0) played.transcript += line + "\n";
    }
    played.stats = readFileBytes(dir.file("QuellixStats.txt"));
    if (std::filesystem::exists(dir.file("QuellixTrends.csv"))) played.trends = readFileBytes(dir.file("QuellixTrends.csv"));
    played.errors = err.str();
    return played;
}

TEST(TrendsWithQuellixTest, QuellixTranscriptAndFileAreUnchanged) {
    // The season, and the restart, which unloads and loads Quellix while Trends stays.
    for (const char* scenario : {"season", "restart", "freeplay"}) {
        SCOPED_TRACE(scenario);
        const Played alone = play(scenario, false);
        const Played both = play(scenario, true);
        ASSERT_FALSE(alone.stats.empty());
        EXPECT_EQ(both.transcript, alone.transcript);
        EXPECT_EQ(both.stats, alone.stats);
        EXPECT_EQ(both.errors, "");
        const std::string scenarioText = readFileBytes(std::string(SCENARIOS_DIR) + "/" + scenario + ".scenario");
        EXPECT_EQ(countOf(both.trends, "\n2026-"), countOf(scenarioText, "\nmatch-end")) << both.trends;
    }
}

}  // namespace
