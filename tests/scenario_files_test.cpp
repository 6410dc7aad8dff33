// The scenarios shipped in scenarios/, and the worked example of docs/scenarios.md: each
// plays cleanly with the plug-ins it is written for, holding what it expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/scenario/scenario_parser.h"

namespace {

// Each shipped scenario with the plug-ins it is written for, as its comment
// plays it. `bash scripts/test` plays them all again with both plug-ins loaded.
struct ShippedScenario {
    std::string name;
    std::vector<std::string> plugins;
};

void PrintTo(const ShippedScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const std::vector<ShippedScenario> kShipped{
    {"counting", {quellixPluginPath(), builtTrendsPluginPath()}},
    {"drag_mode", {quellixPluginPath()}},
    {"freeplay", {quellixPluginPath()}},
    {"no_car", {quellixPluginPath()}},
    {"restart", {quellixPluginPath()}},
    {"season", {quellixPluginPath()}},
    {"showcase", {quellixPluginPath(), builtTrendsPluginPath()}},
    {"trends_season", {builtTrendsPluginPath()}},
};

class ScenarioFilesTest : public ::testing::TestWithParam<ShippedScenario> {
protected:
    TempDir dir;
};

// What each shows is in its expect lines: played, every one holds.
TEST_P(ScenarioFilesTest, HoldsWhatItExpectsWithItsOwnPlugins) {
    std::vector<std::string> args{"play", std::string(SCENARIOS_DIR) + "/" + GetParam().name + ".scenario",
                                  "--workdir", dir.path().string()};
    for (const std::string& plugin : GetParam().plugins) {
        args.push_back("--plugin");
        args.push_back(plugin);
    }
    std::string out;
    std::string err;
    EXPECT_EQ(runSim(args, out, err), 0);
    EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScenarioFilesTest, ::testing::ValuesIn(kShipped),
                         [](const auto& test) { return test.param.name; });

TEST(ShippedScenarios, EveryOneIsListedAndEndsWithWhatItExpects) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIOS_DIR)) {
        if (entry.path().extension() != ".scenario") continue;
        names.push_back(entry.path().stem().string());
        // Read as velmora-sim reads it: its last command is an expectation.
        Velmora::Host::EventBus events;
        const auto parsed = Velmora::Sim::Scenario::parseScenario(
            readFileBytes(entry.path().string()), entry.path().string(), events, {"Quellix", "QuellixTrends"});
        EXPECT_EQ(parsed.errors, std::vector<std::string>{});
        const bool endsWithExpect =
            !parsed.script.steps.empty() &&
            std::holds_alternative<Velmora::Sim::Scenario::Expect>(parsed.script.steps.back().command);
        EXPECT_TRUE(endsWithExpect) << entry.path().filename();
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> listed;
    for (const ShippedScenario& scenario : kShipped) listed.push_back(scenario.name);
    EXPECT_EQ(names, listed);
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

// The worked example, taken from docs/scenarios.md itself (by the marks that
// scripts/check-docs reads too): played, it prints exactly what the page says it
// prints, and takes its picture.
TEST(ShippedScenarios, TheWorkedExamplePrintsWhatItsPageShows) {
    TempDir dir;
    const std::string page = readFileBytes(QUELLIX_SCENARIOS_DOC);
    const std::string scenario = fencedBlockAfter(page, "<!-- check-docs: file example.scenario -->");
    const std::string output = fencedBlockAfter(page, "<!-- check-docs: output velmora-sim play example.scenario -->");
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

}  // namespace
