// The scenarios shipped in scenarios/: each plays cleanly, and leaves the
// statistics file its comments promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario_runner.h"

namespace {

struct ShippedScenario {
    std::string name;
    std::string stats;  // QuellixStats.txt afterwards, starting without one
};

void PrintTo(const ShippedScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class ScenarioFilesTest : public ::testing::TestWithParam<ShippedScenario> {
protected:

    // Plays the shipped file itself, from where it lies, in this test's folder.
    PlayOutcome play(const std::string& name, const std::vector<std::string>& plugins = {quellixPluginPath()}) {
        const std::string path = std::string(SCENARIOS_DIR) + "/" + name + ".scenario";
        std::vector<std::string> args{"play", path, "--workdir", dir.path().string()};
        for (const std::string& plugin : plugins) {
            args.push_back("--plugin");
            args.push_back(plugin);
        }
        PlayOutcome outcome;
        outcome.status = runSim(args, outcome.out, outcome.err);
        if (std::filesystem::exists(dir.file("QuellixStats.txt"))) outcome.stats = readFileBytes(dir.file("QuellixStats.txt"));
        scenarioText = readFileBytes(path);
        return outcome;
    }

    TempDir dir;
    std::string scenarioText;
};

TEST_P(ScenarioFilesTest, PlaysCleanlyAndSavesEveryGame) {
    const PlayOutcome outcome = play(GetParam().name);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.starts_with("[console] Quellix loaded!!\n")) << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("[console] Quellix Out!\n")) << outcome.out;
    EXPECT_EQ(countOf(outcome.out, "[console] Game Stats Saved\n"), countOf(scenarioText, "\nmatch-end"));
    EXPECT_EQ(outcome.stats, GetParam().stats);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, ScenarioFilesTest,
    ::testing::Values(
        ShippedScenario{"season",
                        "89.991\r\n1\r\n2\r\nW\r\n33.33\r\n1\r\n2\r\nL\r\n16.665\r\n1\r\n1\r\nW\r\n8.3325\r\n0\r\n0\r\nL\r\n"},
        ShippedScenario{"freeplay", "0\r\n1\r\n1\r\nL\r\n"},
        ShippedScenario{"no_car", "0\r\n0\r\n0\r\nW\r\n"},
        ShippedScenario{"restart", "50\r\n1\r\n0\r\nL\r\n20\r\n0\r\n1\r\nW\r\n"}),
    [](const auto& test) { return test.param.name; });

// The showcase, with both plug-ins: twenty games in February, a restart, four on
// 1 March; then each plug-in's page and a picture of each.
TEST_F(ScenarioFilesTest, TheShowcaseShowsBothPluginsOverASeason) {
    const PlayOutcome outcome = play("showcase", {quellixPluginPath(), builtTrendsPluginPath()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.starts_with("[console] Quellix loaded!!\n[console] Quellix Trends: loaded 0 games\n"))
        << outcome.out;
    EXPECT_NE(outcome.out.find("[console] Quellix loaded!!\n[console] Quellix Trends: loaded 20 games\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("[console] Quellix Out!\n")) << outcome.out;
    EXPECT_EQ(countOf(outcome.out, "[console] Game Stats Saved\n"), 24u);

    // Quellix keeps every game; the four of 1 March are the newest, as their comments tell.
    ASSERT_TRUE(outcome.stats.has_value());
    EXPECT_EQ(countOf(*outcome.stats, "\r\n"), 4 * 24u);
    EXPECT_TRUE(outcome.stats->ends_with("59.994\r\n1\r\n2\r\nW\r\n33.33\r\n1\r\n2\r\nL\r\n13.332\r\n0\r\n1\r\nL\r\n"
                                         "76.659\r\n1\r\n2\r\nW\r\n"))
        << *outcome.stats;
    EXPECT_NE(outcome.out.find("[overlay] (1250, 820) scale 2 \"Boost Used: 49.994999\"\n"
                               "[overlay] (1250, 870) scale 2 \"Total Boost Used: 76.658999\"\n"
                               "[overlay] (1250, 920) scale 2 \"Total Big Pads: 1\"\n"
                               "[overlay] (1250, 970) scale 2 \"Total Small Pads: 2\"\n"
                               "[page] "),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("[page] Averages From Past 10 Games - "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\n[page] 10 "), std::string::npos) << outcome.out;  // ten games in the table
    EXPECT_EQ(outcome.out.find("\n[page] 11 "), std::string::npos) << outcome.out;

    // Trends charts the whole season and sets this session's four games against it.
    const std::string csv = readFileBytes(dir.file("QuellixTrends.csv"));
    EXPECT_EQ(countOf(csv, "\n2026-02-"), 20u);
    EXPECT_EQ(countOf(csv, "\n2026-03-01T"), 4u);
    EXPECT_NE(outcome.out.find("[page] Boost Per Minute: newest 24 of 24 games\n"
                               "[page] Boost Per Minute - this session: "),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(" over 4 games - all time: "), std::string::npos) << outcome.out;
    for (const char* picture : {"showcase.png", "showcase_trends.png"}) {
        EXPECT_TRUE(readFileBytes(dir.file(picture)).starts_with("\x89PNG\r\n\x1a\n")) << picture;
    }
}

TEST_F(ScenarioFilesTest, DragModeMovesTheOverlayOnlyOutsideTheWindows) {
    const PlayOutcome outcome = play("drag_mode");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string atDefault = "[overlay] (1300, 1000) scale 2 \"Total Big Pads: 0\"\n"
                                  "[overlay] (1300, 1050) scale 2 \"Total Small Pads: 0\"\n";
    const std::string dragged = "[overlay] (1550, 350) scale 2 \"Total Big Pads: 0\"\n"
                                "[overlay] (1550, 400) scale 2 \"Total Small Pads: 0\"\n";
    EXPECT_EQ(outcome.out, "[console] Quellix loaded!!\n" + atDefault + atDefault + dragged + dragged +
                               "[console] Quellix Out!\n");
    EXPECT_FALSE(outcome.stats.has_value());
}

// Quellix Trends' season: 20 games, a restart, 6 more, and the page of a match in progress.
TEST_F(ScenarioFilesTest, TheTrendsSeasonFillsItsFileAndShowsItsPage) {
    const PlayOutcome outcome = play("trends_season", {builtTrendsPluginPath()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.starts_with("[console] Quellix Trends: loaded 0 games\n"
                                        "[console] Quellix Trends: loaded 20 games\n"
                                        "[overlay] (1300, 700) scale 2 \"Boost Per Minute: "))
        << outcome.out;
    EXPECT_NE(outcome.out.find("[page] Boost Per Minute: newest 25 of 26 games\n"
                               "[page] Boost Per Minute - this session: "),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(" over 6 games - all time: "), std::string::npos) << outcome.out;
    const std::string csv = readFileBytes(dir.file("QuellixTrends.csv"));
    EXPECT_EQ(countOf(csv, "\n2026-03-"), 26u);
    EXPECT_EQ(countOf(csv, ",online,"), 26u);
    EXPECT_TRUE(readFileBytes(dir.file("trends.png")).starts_with("\x89PNG\r\n\x1a\n"));
}

TEST_F(ScenarioFilesTest, EveryShippedScenarioIsCovered) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIOS_DIR)) {
        if (entry.path().extension() == ".scenario") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"drag_mode", "freeplay", "no_car", "restart", "season", "showcase",
                                                  "trends_season"}));
}

// The text of the fenced block that follows `mark` in a Markdown text; empty when there is none.
std::string fencedBlockAfter(const std::string& markdown, const std::string& mark) {
    const std::size_t at = markdown.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t open = markdown.find("```", at);
    const std::size_t start = markdown.find('\n', open);
    const std::size_t close = markdown.find("\n```", start);
    if (open == std::string::npos || start == std::string::npos || close == std::string::npos) return {};
    return markdown.substr(start + 1, close - start);
}

// The README's worked example, taken from the README itself: played, it prints
// exactly what the README says it prints, and takes its picture.
TEST_F(ScenarioFilesTest, TheReadmesWorkedExamplePrintsWhatTheReadmeShows) {
    const std::string readme = readFileBytes(QUELLIX_README);
    const std::string scenario = fencedBlockAfter(readme, "<!-- worked example: scenario -->");
    const std::string output = fencedBlockAfter(readme, "<!-- worked example: output -->");
    ASSERT_NE(scenario.find("click \""), std::string::npos) << "it clicks by label";
    ASSERT_NE(scenario.find("screenshot "), std::string::npos) << "it takes a picture";
    const std::string path = dir.file("example.scenario");
    writeFileBytes(path, scenario);
    PlayOutcome outcome;
    outcome.status = runSim({"play", path, "--plugin", quellixPluginPath(), "--workdir", dir.path().string()},
                            outcome.out, outcome.err);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, output);
    EXPECT_TRUE(readFileBytes(dir.file("example.png")).starts_with("\x89PNG\r\n\x1a\n"));
}

// Each shipped scenario ends by showing what it did.
TEST_F(ScenarioFilesTest, EveryShippedScenarioEndsByShowingItsResult) {
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIOS_DIR)) {
        if (entry.path().extension() != ".scenario") continue;
        const std::string text = readFileBytes(entry.path().string());
        std::string last;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            line = line.substr(0, line.find('#'));
            line.erase(line.find_last_not_of(" \t\r") + 1);
            if (!line.empty()) last = line;
            start = end + 1;
        }
        EXPECT_TRUE(last == "show overlay" || last == "show page" || last == "show items" ||
                    last.rfind("screenshot ", 0) == 0)
            << entry.path().filename() << " ends with " << last;
    }
}

}  // namespace
