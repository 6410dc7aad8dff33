// The settings window driven by its labels, as scenarios do it: through
// velmora-sim's entry point, the real Quellix.so and its own Dear ImGui.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/text_lines.h"

namespace {

struct LabelCase {
    std::string name;
    std::string scenario;
    std::vector<std::string> shown;     // lines standard output must hold
    std::vector<std::string> notShown;  // lines it must not
    std::string errors;                 // standard error, with FILE: for the scenario's path
    int status = 0;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kChooser = R"([item] "Amount Of Previous Games" combo 52 164 741 23)";

const std::vector<LabelCase> kCases{
    {"ClickOnTheFirstLineOpensTheSection", "click \"Stats\"\nshow items\n", {kChooser}, {}, "", 0},
    // The raw recipe works from the first frame too: the window is on screen before the press.
    {"RawClickOnTheFirstFrame", "mouse 600 146\nmouse down\nframe\nmouse up\nframe\nshow items\n", {kChooser}, {}, "", 0},
    // An entry of a list that has just opened takes a raw click without an extra frame.
    {"RawClickOnAnEntryRightAfterTheListOpens",
     "click \"Stats\"\nmouse 300 175\nmouse down\nframe\nmouse up\nframe\n"
     "mouse 300 246\nmouse down\nframe\nmouse up\nframe\nshow page\n",
     {"[page] { 15 } Amount Of Previous Games"},
     {},
     "",
     0},
    {"ClickingAgainClosesIt", "click \"Stats\"\nclick \"Stats\"\nshow items\n", {}, {kChooser}, "", 0},
    {"AnItemInAClosedSectionIsNotOnScreen",
     "click \"Full Stats\"\nclick \"Stats\"\nclick \"Full Stats\"\nshow items\n",
     {R"([item] "Game Result" text 294 295 84 15)"},
     {},
     "FILE:1: no item \"Full Stats\" on screen\n",
     1},
    {"TickSetsTheBoxAndAgainLeavesIt",
     "click \"Overlay Settings\"\ntick \"Turn On Overlay\"\ntick \"Turn On Overlay\"\nuntick \"Drag Mode\"\nshow page\n",
     {"[page] [x] Turn On Overlay", "[page] [ ] Drag Mode"},
     {},
     "",
     0},
    {"UntickClearsIt",
     "click \"Overlay Settings\"\ntick \"Drag Mode\"\nuntick \"Drag Mode\"\nshow page\n",
     {"[page] [ ] Drag Mode"},
     {},
     "",
     0},
    {"TickOnlyTicksCheckboxes", "tick \"Stats\"\nshow items\n", {}, {kChooser}, "FILE:1: \"Stats\" is a header, not a checkbox\n",
     1},
    {"ChooseOpensTheListAndPicksTheEntry",
     "click \"Stats\"\nchoose \"Amount Of Previous Games\" 15\nshow page\nshow items\n",
     {"[page] { 15 } Amount Of Previous Games", kChooser},
     {R"([item] "15" selectable)"},
     "",
     0},
    {"AnEntryOfAnOpenListIsClickedByItsLabel",
     "click \"Stats\"\nclick \"Amount Of Previous Games\"\nshow items\nclick \"20\"\nshow page\n",
     {R"([item] "5" selectable 55 194 735 21)", R"([item] "25" selectable 55 278 735 21)",
      "[page] { 20 } Amount Of Previous Games"},
     {},
     "",
     0},
    // The list closes, and the page is as it was: the next click reaches the section.
    {"AnEntryTheListDoesNotHave",
     "click \"Stats\"\nchoose \"Amount Of Previous Games\" 12\nclick \"Full Stats\"\nshow page\nshow items\n",
     {"[page] { 5 } Amount Of Previous Games", R"([item] "Game Result" text 294 295 84 15)"},
     {R"([item] "5" selectable)"},
     "FILE:2: the list \"Amount Of Previous Games\" has no entry \"12\"\n",
     1},
    // A list in the way is closed before an item outside it is clicked.
    {"AnOpenListIsClosedForAnItemOutsideIt",
     "click \"Stats\"\nclick \"Amount Of Previous Games\"\nclick \"Full Stats\"\nshow items\n",
     {R"([item] "Game Result" text 294 295 84 15)"},
     {R"([item] "5" selectable)"},
     "",
     0},
    {"ChooseNeedsAList", "choose \"Stats\" 5\n", {}, {}, "FILE:1: \"Stats\" is a header, not a list to choose from\n", 1},
    {"SlideTypesTheValueIn",
     "click \"Overlay Settings\"\nslide \"X Location\" 640\nslide \"Overlay Scale\" 1.5\nshow page\n",
     {"[page] { 640.000 } X Location", "[page] { 1.500 } Overlay Scale"},
     {},
     "",
     0},
    {"SlideOnlySlidesSliders", "click \"Overlay Settings\"\nslide \"Drag Mode\" 1\n", {}, {},
     "FILE:2: \"Drag Mode\" is a checkbox, not a slider\n", 1},
    {"DragMovesTheOverlayInDragMode",
     "mode online\nset render_Enable 1\nset padStats_Enable 1\nclick \"Overlay Settings\"\ntick \"Drag Mode\"\n"
     "drag 1500 500 1550 350\nshow overlay\n",
     {R"([overlay] (1550, 450) scale 2 "Total Big Pads: 0")"},
     {},
     "",
     0},
};

class LabelCommandsTest : public ::testing::TestWithParam<LabelCase> {
protected:
    TempDir dir;
};

bool holdsLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line.rfind(wanted, 0) == 0) return true;
    }
    return false;
}

TEST_P(LabelCommandsTest, DrivesThePageByItsLabels) {
    const LabelCase& c = GetParam();
    const PlayOutcome outcome = playScenario(dir, c.scenario);
    std::string errors = c.errors;
    for (std::size_t at = errors.find("FILE"); at != std::string::npos; at = errors.find("FILE", at)) {
        errors.replace(at, 4, dir.file("test.scenario"));
    }
    EXPECT_EQ(outcome.err, errors);
    EXPECT_EQ(outcome.status, c.status);
    const std::vector<std::string> lines = linesOf(outcome.out);
    for (const std::string& line : c.shown) EXPECT_TRUE(holdsLine(lines, line)) << line << "\n" << outcome.out;
    for (const std::string& line : c.notShown) EXPECT_FALSE(holdsLine(lines, line)) << line << "\n" << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelCommandsTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.name; });

// 25 games: the table runs past the window; the wheel brings its last row in.
TEST_F(LabelCommandsTest, ScrollBringsTheTablesLastRowsOnScreen) {
    std::string games;
    for (int i = 0; i < 25; ++i) games += std::to_string(i) + "\r\n1\r\n2\r\n" + (i % 2 ? "W" : "L") + "\r\n";
    const PlayOutcome outcome = playScenario(dir,
                                             "main-menu\n"
                                             "click \"Stats\"\n"
                                             "click \"Full Stats\"\n"
                                             "choose \"Amount Of Previous Games\" 25\n"
                                             "click \"25\"\n"
                                             "scroll 10\n"
                                             "click \"25\"\n"
                                             "show items\n"
                                             "scroll -10\n"
                                             "show items\n",
                                             games);
    EXPECT_EQ(outcome.err, dir.file("test.scenario") + ":5: no item \"25\" on screen\n");
    EXPECT_EQ(outcome.status, 1);
    const std::string out = outcome.out;
    const std::size_t second = out.find("[item] \"Plugin made by");
    ASSERT_NE(second, std::string::npos) << "back at the top, the credit line shows again";
    const std::string scrolledDown = out.substr(0, second);
    const std::string backUp = out.substr(second);
    EXPECT_NE(scrolledDown.find("[item] \"25\" selectable 52 786 1102 21\n"), std::string::npos) << out;
    EXPECT_EQ(scrolledDown.find("[item] \"Overlay Settings\""), std::string::npos) << "scrolled out of the window";
    EXPECT_EQ(backUp.find("[item] \"25\" selectable"), std::string::npos);
    // Narrower by the scroll bar.
    EXPECT_NE(backUp.find("[item] \"Overlay Settings\" header 47 106 1113 23\n"), std::string::npos);
}

// With two plug-ins each page has its tab: a tab is clicked by its title, on
// the first line too, and the page under it is driven by its own labels.
TEST_F(LabelCommandsTest, TabsAreClickedByTheirTitles) {
    const std::string path = dir.file("tabs.scenario");
    writeFileBytes(path,
                   "click \"Quellix Trends\"\n"
                   "tick \"Show Trends Overlay\"\n"
                   "click \"Stats\"\n"
                   "click \"Quellix\"\n"
                   "click \"Stats\"\n"
                   "show items\n"
                   "show page\n");
    std::string out;
    std::string err;
    const int status = runSim({"play", path, "--plugin", quellixPluginPath(), "--plugin", builtTrendsPluginPath(),
                               "--workdir", dir.path().string()},
                              out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, path + ":3: no item \"Stats\" on screen (the page shown is \"Quellix Trends\")\n")
        << "Quellix's page is not the one shown";
    const std::vector<std::string> lines = linesOf(out);
    EXPECT_TRUE(holdsLine(lines, R"([item] "Quellix Trends" tab 115 73 107 23)")) << out;
    EXPECT_TRUE(holdsLine(lines, R"([item] "Amount Of Previous Games" combo 52 193 741 23)")) << out;
    EXPECT_TRUE(holdsLine(lines, "[page] [x] Show Trends Overlay")) << out;
}

// `page` shows a page by its title whether it has a tab (beside another
// plug-in's page) or not (alone): the same scenario drives Quellix's page both
// ways. A title no page has is refused with the titles there are.
TEST_F(LabelCommandsTest, APageIsShownByItsTitleAloneOrBesideAnother) {
    const std::string path = dir.file("page.scenario");
    writeFileBytes(path,
                   "page \"Quellix\"\n"
                   "click \"Stats\"\n"
                   "expect item \"Amount Of Previous Games\"\n"
                   "page \"Quellix\"\n"
                   "expect item \"Amount Of Previous Games\"\n"
                   "page \"Nothing\"\n");
    struct Case {
        std::vector<std::string> plugins;
        std::string err;
    };
    const std::vector<Case> cases{
        {{quellixPluginPath()}, path + ":6: page: no page \"Nothing\"; the page is \"Quellix\"\n"},
        {{builtTrendsPluginPath(), quellixPluginPath()},
         path + ":6: page: no page \"Nothing\"; the pages are \"Quellix Trends\", \"Quellix\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"play", path, "--workdir", dir.path().string()};
        for (const std::string& plugin : c.plugins) args.insert(args.end(), {"--plugin", plugin});
        std::string out;
        std::string err;
        EXPECT_EQ(runSim(args, out, err), 1);
        EXPECT_EQ(err, c.err) << out;
    }

    // Back and forth between two tabs; a miss names the page shown.
    writeFileBytes(path,
                   "page \"Quellix Trends\"\n"
                   "expect item \"Show Trends Overlay\"\n"
                   "page \"Quellix\"\n"
                   "expect no item \"Show Trends Overlay\"\n"
                   "expect item \"Show Trends Overlay\"\n"
                   "page \"Quellix Trends\"\n"
                   "click \"Stats\"\n");
    std::string out;
    std::string err;
    EXPECT_EQ(runSim({"play", path, "--plugin", quellixPluginPath(), "--plugin", builtTrendsPluginPath(), "--workdir",
                      dir.path().string()},
                     out, err),
              1);
    EXPECT_EQ(err, path + ":5: expected item \"Show Trends Overlay\", got \"Stats\", the nearest of 5 items on screen "
                          "(the page shown is \"Quellix\")\n" +
                       path + ":7: no item \"Stats\" on screen (the page shown is \"Quellix Trends\")\n");
}

}  // namespace
