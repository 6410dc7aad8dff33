// What a scenario can see of the plug-in beyond its console: the canvas calls
// of a frame (`show canvas`), the page and the overlay with a setting the host
// no longer has (`unset`), tooltips and the cursor (`hover`, `show hover`), and
// vehicle input raised by another car. Through
// velmora-sim's own entry point and the real Quellix.so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_runner.h"

namespace {

// The lines of standard output that start with `tag`, the tag taken off.
std::vector<std::string> tagged(const std::string& out, const std::string& tag) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        if (line.starts_with(tag)) lines.push_back(line.substr(tag.size()));
        start = end + 1;
    }
    return lines;
}

struct CanvasCase {
    std::string name;
    std::string scenario;  // played after "mode online", a game start and the switches below
    std::vector<std::string> calls;
};

void PrintTo(const CanvasCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kColour = "SetColor 255 255 0 255";
// The overlay's four lines at its default place and scale, at the start of a game.
const std::vector<std::string> kBoostLines{
    "SetPosition 1300 900",  "DrawString \"Boost Used: 0.000000\" 2 2 true false",
    "SetPosition 1300 950",  "DrawString \"Total Boost Used: 0.000000\" 2 2 true false",
};
const std::vector<std::string> kPadLines{
    "SetPosition 1300 1000", "DrawString \"Total Big Pads: 0\" 2 2 true false",
    "SetPosition 1300 1050", "DrawString \"Total Small Pads: 0\" 2 2 true false",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::string kAllOn = "set render_Enable 1\nset boostStats_Enable 1\nset padStats_Enable 1\n";

const std::vector<CanvasCase> kCanvasCases{
    // Switched off: not one call, the colour included, whatever else holds.
    {"OffTouchesNothing", "set boostStats_Enable 1\nset padStats_Enable 1\nframe\nshow canvas\n", {}},
    {"OffTouchesNothingWithoutItsPlace", "set padStats_Enable 1\nunset overlayXPosition\nframe\nshow canvas\n", {}},
    {"OnWithNoLinesSetsTheColourOnly", "set render_Enable 1\nframe\nshow canvas\n", {kColour}},
    {"PadLinesOnlyKeepTheirPlaces", "set render_Enable 1\nset padStats_Enable 1\nframe\nshow canvas\n",
     joined({{kColour}, kPadLines})},
    {"BoostLinesOnly", "set render_Enable 1\nset boostStats_Enable 1\nframe\nshow canvas\n",
     joined({{kColour}, kBoostLines})},
    {"AllFourLines", kAllOn + "frame\nshow canvas\n", joined({{kColour}, kBoostLines, kPadLines})},
    {"ScaleZeroPutsEveryLineAtThePlace", kAllOn + "set overlayScale 0\nset overlayYPosition 12.5\nframe\nshow canvas\n",
     {kColour, "SetPosition 1300 12.5", "DrawString \"Boost Used: 0.000000\" 0 0 true false", "SetPosition 1300 12.5",
      "DrawString \"Total Boost Used: 0.000000\" 0 0 true false", "SetPosition 1300 12.5",
      "DrawString \"Total Big Pads: 0\" 0 0 true false", "SetPosition 1300 12.5",
      "DrawString \"Total Small Pads: 0\" 0 0 true false"}},
    // The colour comes before the settings and the kind of game are looked at.
    {"FreeplaySetsTheColourOnly", kAllOn + "mode freeplay\nframe\nshow canvas\n", {kColour}},
    {"WithoutXPositionTheColourOnly", kAllOn + "unset overlayXPosition\nframe\nshow canvas\n", {kColour}},
    {"WithoutYPositionTheColourOnly", kAllOn + "unset overlayYPosition\nframe\nshow canvas\n", {kColour}},
    {"WithoutScaleTheColourOnly", kAllOn + "unset overlayScale\nframe\nshow canvas\n", {kColour}},
    // The switches are the plug-in's own copies: a switch gone from the host changes nothing.
    {"WithoutTheSwitchesTheirCopiesStillDecide",
     kAllOn + "unset render_Enable\nunset boostStats_Enable\nunset padStats_Enable\nunset cool_distance\n"
              "unset amountOfGamesToTrack\nframe\nshow canvas\n",
     joined({{kColour}, kBoostLines, kPadLines})},
    // Registered again at the next load, a removed setting starts from its default.
    {"ASettingRemovedComesBackWithItsDefaultAtTheNextLoad",
     kAllOn + "set overlayScale 4\nunset overlayScale\nunload\nload\nset render_Enable 1\nset padStats_Enable 1\n"
              "frame\nshow canvas\n",
     joined({{kColour}, kPadLines})},
    // `show canvas` tells the last frame rendered; it renders none itself.
    {"TheLastFrameRenderedAsItWas",
     "show canvas\nset render_Enable 1\nshow canvas\nframe\nset render_Enable 0\nshow canvas\nframe\nshow canvas\n",
     {kColour}},
    {"TextAndNumbersExactly",
     kAllOn + "set overlayXPosition 0.1\nset overlayYPosition -7\nset overlayScale 1e-3\npickup big\nframe\nshow canvas\n",
     {kColour, "SetPosition 0.1 -7", "DrawString \"Boost Used: 0.000000\" 0.001 0.001 true false",
      "SetPosition 0.1 -6.975", "DrawString \"Total Boost Used: 0.000000\" 0.001 0.001 true false",
      "SetPosition 0.1 -6.95", "DrawString \"Total Big Pads: 1\" 0.001 0.001 true false", "SetPosition 0.1 -6.925",
      "DrawString \"Total Small Pads: 0\" 0.001 0.001 true false"}},
};

class CanvasScenarioTest : public ::testing::TestWithParam<CanvasCase> {
protected:
    TempDir dir;
};

TEST_P(CanvasScenarioTest, EveryCanvasCallOfTheLastFrameInOrder) {
    const PlayOutcome outcome = playScenario(dir, "mode online\nmatch-start\n" + GetParam().scenario);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tagged(outcome.out, "[canvas] "), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Overlay, CanvasScenarioTest, ::testing::ValuesIn(kCanvasCases),
                         [](const auto& test) { return test.param.name; });

// A removed variable is gone for the scenario's own commands too.
TEST(UnsetScenarioTest, SettingOrRemovingAVariableThatIsGoneFailsAtItsLine) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, "unset overlayScale\nset overlayScale 3\nunset overlayScale\n"
                                                  "unset noSuchVariable\nmatch-start\n");
    EXPECT_EQ(outcome.status, 1);
    const std::string file = dir.file("test.scenario");
    EXPECT_EQ(outcome.err, file + ":2: set: the host has no variable overlayScale\n" + file +
                               ":3: unset: the host has no variable overlayScale\n" + file +
                               ":4: unset: the host has no variable noSuchVariable\n");
    EXPECT_EQ(outcome.out, consoleTranscript({"Quellix loaded!!", "Match Has Started", "Quellix Out!"}));
}

// The page as `show page` gives it (every section open), with one variable
// gone from the host: each section stops at the first control whose setting is
// missing, and the other section is drawn as ever.
TEST(PageScenarioTest, EachMissingVariableEndsItsSectionAtItsControl) {
    const std::vector<std::string> credit{
        "== Quellix ==", "Plugin made by Orvendel Hit me up on Discord with any comments or concerns.", "### Overlay Settings ###"};
    const std::vector<std::string> overlayControls{
        "[ ] Turn On Overlay",     "[ ] Enable Boost Stats On Screen", "[ ] Enable Boost Pad Stats On Screen",
        "{ 1300.000 } X Location", "{ 900.000 } Y Location",           "{ 2.000 } Overlay Scale",
        "[ ] Drag Mode"};
    const std::vector<std::string> summary{
        "{ 5 } Amount Of Previous Games",
        "Averages From Past 0 Games - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0",
        "Averages From Wins - Games 0 - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0",
        "Averages From Losses Games 0 - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0"};
    const std::vector<std::string> table{
        "> Full Stats", "Game (Recent -> Least Recent) Game Result Total Boost Used Big Pads Small Pads"};

    struct Case {
        std::string missing;
        std::size_t controlsShown;  // of the overlay section, from the top
        bool summaryShown;
    };
    const std::vector<Case> cases{
        {"render_Enable", 0, true},      {"boostStats_Enable", 1, true}, {"padStats_Enable", 2, true},
        {"overlayXPosition", 3, true},   {"overlayYPosition", 4, true},  {"overlayScale", 5, true},
        {"amountOfGamesToTrack", 7, false}, {"cool_distance", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        TempDir dir;
        const PlayOutcome outcome = playScenario(dir, "unset " + c.missing + "\nshow page\n");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        std::vector<std::string> expected = credit;
        expected.insert(expected.end(), overlayControls.begin(), overlayControls.begin() + c.controlsShown);
        expected.push_back("### Stats ###");
        if (c.summaryShown) expected.insert(expected.end(), summary.begin(), summary.end());
        expected.insert(expected.end(), table.begin(), table.end());
        EXPECT_EQ(tagged(outcome.out, "[page] "), expected);
    }
}

// What the pointer is shown over the overlay section: each switch's tooltip,
// none for a slider, and drag mode's four-way arrow outside every window only.
TEST(HoverScenarioTest, TooltipsOfTheOverlaySectionAndTheDragModeCursor) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, R"(click "Overlay Settings"
hover "Turn On Overlay"
show hover
hover "Enable Boost Stats On Screen"
show hover
hover "Enable Boost Pad Stats On Screen"
show hover
hover "X Location"
show hover
hover "Overlay Scale"
show hover
hover "Drag Mode"
show hover
mouse 1500 500          # over no window, drag mode off
frame
frame
show hover
tick "Drag Mode"
show hover              # drag mode on, over the window: no tooltip, the cursor left alone
mouse 1500 500
frame                   # the item hovered a frame ago still counts in this one
frame
show hover
mouse down              # dragging changes nothing of it
frame
show hover
mouse up
hover "Turn On Overlay"
show hover
)");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tagged(outcome.out, "[hover] "),
              (std::vector<std::string>{
                  "tooltip \"Toggles the on screen overlay\"", "cursor arrow",
                  "tooltip \"Toggles on screen boost stats within a match.\"", "cursor arrow",
                  "tooltip \"Toggles on screen boost pad stats within a match.\"", "cursor arrow",
                  "cursor arrow",
                  "cursor arrow",
                  "tooltip \"Allows you to drag the interface with your mouse\"", "cursor arrow",
                  "cursor arrow",
                  "cursor arrow",
                  "cursor resize-all",
                  "cursor resize-all",
                  "tooltip \"Toggles the on screen overlay\"", "cursor arrow",
              }));
}

TEST(HoverScenarioTest, AnItemThatIsNotShownCannotBeHovered) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, "frame\nhover \"Drag Mode\"\nshow hover\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, dir.file("test.scenario") + ":2: no item \"Drag Mode\" on screen\n");
    EXPECT_EQ(tagged(outcome.out, "[hover] "), std::vector<std::string>{"cursor arrow"});
}

// Quoted names reach the plug-in whole: a `#` inside is the name's, one after is a comment.
TEST(QuotedNameScenarioTest, OnlyTheExactNameWinWins) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, R"(match-start
stat "Win # not quite"
stat " Win"
fire "Function TAGame.GFxData_MainMenu_TA.MainMenuAdded"   # the main menu, by its quoted name
stat "Win"   # won
)");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tagged(outcome.out, "[console] "),
              (std::vector<std::string>{
                  "Quellix loaded!!", "Match Has Started",
                  "Could not open requested file..... Usually means first time startup so file hasn't been made yet",
                  "YOU WON THE GAME!", "Quellix Out!"}));
}

// Vehicle input raised by another car: Quellix does not look at the caller,
// only at the local car. Here the local tank is empty and the other car's full:
// the burst closes (silently, at the least boost a burst counts) as it would for
// the local car's own input, and the next pair of activations starts a new one.
TEST(VehicleInputScenarioTest, InputByAnotherCarStillReadsTheLocalCar) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, R"(mode online
set render_Enable 1
set boostStats_Enable 1
match-start
countdown
boost on
tank 0
input by-other
frame
show canvas
boost off
)");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tagged(outcome.out, "[console] "),
              (std::vector<std::string>{"Quellix loaded!!", "Match Has Started", "Boosting.....", "Boosting.....",
                                        "Quellix Out!"}));
    EXPECT_EQ(tagged(outcome.out, "[canvas] "),
              (std::vector<std::string>{kColour, "SetPosition 1300 900", "DrawString \"Boost Used: 3.000000\" 2 2 true false",
                                        "SetPosition 1300 950",
                                        "DrawString \"Total Boost Used: 3.000000\" 2 2 true false"}));
}

}  // namespace
