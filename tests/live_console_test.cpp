// Live's console without a window: the command line's editing, history and
// completion, the pane's lines and scrolling, and typed lines run over a
// session's own game with the real Quellix, as `play` runs them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/live/console_commands.h"
#include "sim/live/console_input.h"
#include "sim/live/console_pane.h"
#include "sim/live/live_strips.h"
#include "sim/platform/wall_clock.h"
#include "sim/scenario/scenario.h"
#include "support/temp_dir.h"

using namespace Velmora::Sim;

namespace {

// Each case runs its keys on a fresh input, and the cursor counts bytes. In the two-byte case,
// 'a', two bytes and 'b' leave the cursor at 4. The first left steps over 'b' to 3, the second
// over both bytes to 1, and erase removes the pair whole.
TEST(ConsoleInput, EditsWholeCharactersAtTheCursor) {
    const struct {
        const char* name;
        std::function<void(ConsoleInput&)> keys;
        std::string text;
        std::size_t cursor;
    } cases[] = {
        {"typed", [](ConsoleInput& in) { in.insert("set x 1"); }, "set x 1", 7},
        {"in the middle", [](ConsoleInput& in) { in.insert("st"); in.left(); in.insert("e"); }, "set", 2},
        {"backspace and delete",
         [](ConsoleInput& in) { in.insert("abcd"); in.left(); in.left(); in.backspace(); in.erase(); },
         "ad", 1},
        {"at the ends nothing goes",
         [](ConsoleInput& in) { in.insert("ab"); in.erase(); in.home(); in.backspace(); in.left(); },
         "ab", 0},
        {"a character of two bytes",
         [](ConsoleInput& in) { in.insert("a\xC3\xA9" "b"); in.left(); in.left(); in.erase(); },
         "ab", 1},
        {"control bytes dropped", [](ConsoleInput& in) { in.insert("a\tb\nc\x7F"); }, "abc", 3},
        {"no longer than a line holds",
         [](ConsoleInput& in) { in.insert(std::string(ConsoleInput::kLongestLine - 1, 'x')); in.insert("\xC3\xA9"); },
         std::string(ConsoleInput::kLongestLine - 1, 'x'), ConsoleInput::kLongestLine - 1},
    };
    // In the last case the line is one byte short of kLongestLine, so the two-byte character does
    // not fit and none of it goes in. Tab, newline and 0x7F are dropped outright, so 'abc' leaves
    // the cursor at 3.
    for (const auto& c : cases) {
        ConsoleInput input;
        c.keys(input);
        EXPECT_EQ(input.text(), c.text) << c.name;
        EXPECT_EQ(input.cursor(), c.cursor) << c.name;
    }
}

TEST(ConsoleInput, UpAndDownWalkTheLinesRunAndComeBackToTheOneBeingTyped) {
    ConsoleInput input;
    // Each submit returns the line as typed and clears the input. The repeated 'tank 50' and the
    // all-blank line add no history entry.
    for (const char* line : {"pickup big", "tank 50", "tank 50", "   "}) {
        input.insert(line);
        EXPECT_EQ(input.submit(), line);
        EXPECT_EQ(input.text(), "");
    }
    EXPECT_EQ(input.history(), (std::vector<std::string>{"pickup big", "tank 50"}));  // no repeats, no blanks
    input.insert("mo");
    std::vector<std::string> seen;
    // Previous walks back from the newest entry and stops at the oldest. Next walks forward and,
    // past the newest, returns to the unsubmitted 'mo', where it stays with the cursor at its end.
    for (const auto step : {&ConsoleInput::previous, &ConsoleInput::previous, &ConsoleInput::previous,
                            &ConsoleInput::next, &ConsoleInput::next, &ConsoleInput::next}) {
        (input.*step)();
        seen.push_back(input.text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tank 50", "pickup big", "pickup big", "tank 50", "mo", "mo"}));
    EXPECT_EQ(input.cursor(), 2u);
}

TEST(ConsoleInput, TabCompletesTheWordBeforeTheCursor) {
    // Candidates depend on the text before the word: command names at the start of the line, four
    // variables after 'set ', none elsewhere.
    const auto candidates = [](std::string_view before) -> std::vector<std::string> {
        if (before.empty()) return {"set", "show", "scroll", "stat", "unset"};
        if (before == "set ") return {"overlayXPosition", "overlayYPosition", "overlayScale", "render_Enable"};
        return {};
    };
    const struct {
        const char* typed;
        const char* text;  // after Tab
        std::vector<std::string> listed;
    } cases[] = {
        {"se", "set ", {}},
        {"set render_E", "set render_Enable ", {}},
        {"set RENDER_e", "set render_Enable ", {}},  // no exact start: any case
        {"set over", "set overlay", {}},
        {"set overlay", "set overlay", {"overlayScale", "overlayXPosition", "overlayYPosition"}},
        {"s", "s", {"scroll", "set", "show", "stat"}},
        {"set zz", "set zz", {}},
        {"tank 5", "tank 5", {}},
    };
    // A single match completes with a trailing space. Several are extended to their common prefix
    // ('over' to 'overlay'), and listed, sorted, only when nothing could be added. An exact-case
    // start is preferred, else case is ignored ('RENDER_e'). No match leaves the text alone.
    for (const auto& c : cases) {
        ConsoleInput input;
        input.insert(c.typed);
        // complete returns the list it showed, which is empty when it changed the text or found
        // nothing.
        EXPECT_EQ(input.complete(candidates), c.listed) << c.typed;
        EXPECT_EQ(input.text(), c.text) << c.typed;
        EXPECT_EQ(input.cursor(), input.text().size()) << c.typed;
    }
    // In the middle of a line, the word before the cursor.
    ConsoleInput input;
    input.insert("se 1");
    input.left();
    input.left();
    // With the cursor after 'se', 'set' is completed in place, and the space already before '1' is
    // used rather than a second one added.
    input.complete(candidates);
    EXPECT_EQ(input.text(), "set 1");
}

TEST(ConsolePane, KeepsTheNewestLinesAndAScrolledViewStaysWhereItIs) {
    ConsolePane pane;
    // 10,005 lines against a front of '5' shows that 10,000 are kept and the five oldest are
    // dropped.
    for (int i = 0; i < 10'005; ++i) pane.add(std::to_string(i), ConsoleLineKind::Log);
    ASSERT_EQ(pane.lines().size(), ConsolePane::kKeptLines);
    EXPECT_EQ(pane.lines().front().text, "5");
    EXPECT_EQ(pane.lines().back().text, "10004");

    // back counts lines scrolled up from the newest, and a scroll below 0 stops at 0. The second
    // argument is the number of lines in view.
    pane.scroll(-3, 10);
    EXPECT_EQ(pane.back(), 0u);
    pane.scroll(4, 10);
    // While scrolled up by 4, a new line raises back to 5, so the same lines stay in view.
    pane.add("new", ConsoleLineKind::Error);
    EXPECT_EQ(pane.back(), 5u);  // the same lines in view
    pane.scroll(1'000'000, 10);
    EXPECT_EQ(pane.back(), ConsolePane::kKeptLines - 10);  // the oldest ten in view, no further
}

TEST(ConsolePane, ItsTextIsTheStripsSizeInTheWindowWhateverTheScale) {
    for (const float scale : {0.25f, 0.625f, 1.0f, 2.0f}) {
        const ConsolePaneLayout layout = consolePaneLayout(Letterbox{scale, 0.0f, 0.0f});
        // textSize is in screen units, so it is 14 divided by the scale: at 0.25 it is 56, and the
        // window shows 14 pixels either way.
        EXPECT_FLOAT_EQ(layout.textSize * scale, 14.0f);
        EXPECT_FLOAT_EQ(layout.rect.minY, 720.0f);  // the bottom third
        EXPECT_GE(layout.shownLines, 0);
        // The shown lines plus two more line heights fit in the pane's 360 units, 1080 minus 720.
        EXPECT_LE((static_cast<float>(layout.shownLines) + 2.0f) * layout.lineHeight, 360.0f) << scale;
    }
}

// A session's own game with Quellix loaded, and its console.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    // Loads Quellix (an empty string means no error) and starts the game's clock before any
    // command runs.
    ConsoleCommandsTest() {
        EXPECT_EQ(loader.load(quellixPluginPath()), "");
        game.startClock(Scenario::kDefaultStartTicks);
        game.refreshPages();
    }
    ~ConsoleCommandsTest() override {
        // Unloads before the members go and sets the wall clock back to the system's, so later
        // tests see neither.
        loader.unload();
        WallClock::useSystem();
    }

    // Members are built in declaration order. inFolder needs dir, loader needs host, and game and
    // commands need those before them, so this order must stay.
    TempDir dir;
    WorkingDirectory inFolder{dir.path()};
    Velmora::Host::HostState host;
    PluginLoader loader{host};
    GameDriver game{host, loader, {quellixPluginPath()}};
    Screen screen;
    ConsoleCommands commands{host, loader, game, screen, {quellixPluginPath()}};
};

// The lines run in order on one session, so each depends on the ones before. A second unload, load
// or unset of the same thing fails, and a line that is only a comment does not succeed yet reports
// no error.
TEST_F(ConsoleCommandsTest, ATypedLineRunsAsInAScenarioWithTheSameErrors) {
    const struct {
        const char* line;
        bool succeeded;
        std::vector<std::string> errors;
    } cases[] = {
        {"jump", false, {"unknown command \"jump\""}},
        {"tank 150", false, {"tank needs an amount from 0 to 100"}},
        {"set nothing 1", false, {"set: the host has no variable nothing"}},
        {"# a comment alone", false, {}},
        {"mode online", true, {}},
        {"match-start", true, {}},
        {"stat \"Win\"", true, {}},
        {"set render_Enable 1   # a comment", true, {}},
        {"expect value render_Enable \"0\"", false, {"expected value render_Enable \"0\", got \"1\""}},
        {"click \"Drag Mode\"", false, {"click: the pointer is the window's own here: use the mouse, or play a scenario"}},
        {"unload Quellix", true, {}},
        {"unload", false, {"unload: the plug-in is not loaded"}},
        {"show page", false, {"show page: the plug-in is not loaded"}},
        {"load", true, {}},
        {"load", false, {"load: the plug-in is already loaded"}},
        {"reload Quellix", true, {}},
        {"page \"Quellix\"", false, {"page: the pointer is the window's own here: use the mouse, or play a scenario"}},
        {"unset cool_distance", true, {}},
        {"unset cool_distance", false, {"unset: the host has no variable cool_distance"}},
    };
    for (const auto& c : cases) {
        const ConsoleOutcome outcome = commands.run(c.line);
        EXPECT_EQ(outcome.succeeded, c.succeeded) << c.line;
        EXPECT_EQ(outcome.errors, c.errors) << c.line;
        EXPECT_FALSE(outcome.refused) << c.line;
    }
    // These are the plug-in's own lines: load, match start and win. Then unload, load and reload
    // give their out and loaded lines in that order.
    const std::vector<std::string> console = host.console.lines();
    EXPECT_EQ(console, (std::vector<std::string>{"Quellix loaded!!", "Match Has Started", "YOU WON THE GAME!",
                                                 "Quellix Out!", "Quellix loaded!!", "Quellix Out!",
                                                 "Quellix loaded!!"}));
    EXPECT_EQ(host.cvars.find("render_Enable")->text, "1");  // a variable outlives its plug-in
}

TEST_F(ConsoleCommandsTest, WhatShowPrintsIsItsOutput) {
    ConsoleOutcome outcome = commands.run("show page");
    ASSERT_TRUE(outcome.succeeded);
    ASSERT_FALSE(outcome.output.empty());
    EXPECT_EQ(outcome.output.front(), "[page] == Quellix ==");
    commands.run("set render_Enable 1");
    commands.run("set padStats_Enable 1");
    commands.run("mode online");
    outcome = commands.run("show overlay");
    EXPECT_EQ(outcome.output, (std::vector<std::string>{"[overlay] (1300, 1000) scale 2 \"Total Big Pads: 0\"",
                                                        "[overlay] (1300, 1050) scale 2 \"Total Small Pads: 0\""}));
    // A game command such as tank prints nothing, so its output is empty.
    EXPECT_EQ(commands.run("tank 50").output, std::vector<std::string>{});
}

// The same parser and player as `play`: a bad line's reason is the one play
// gives after FILE:LINE:. (Play goes first: one process loads a library once.)
TEST(ConsoleCommands, TheReasonsAreThoseOfPlay) {
    const std::vector<std::string> lines{"wait -1", "pickup huge", "set render_Enable", "set missing_variable 1"};
    TempDir dir;
    std::vector<std::string> played;
    for (const std::string& line : lines) {
        writeFileBytes(dir.file("one.scenario"), line + "\n");
        std::string out;
        std::string err;
        runSim({"play", dir.file("one.scenario"), "--plugin", quellixPluginPath(), "--workdir", dir.path().string()},
               out, err);
        played.push_back(err);
    }
    // The session is built here rather than by the fixture, so that play runs before this process
    // loads the library.
    Velmora::Host::HostState host;
    PluginLoader loader(host);
    ASSERT_EQ(loader.load(quellixPluginPath()), "");
    GameDriver game(host, loader, {quellixPluginPath()});
    game.startClock(Scenario::kDefaultStartTicks);
    Screen screen;
    ConsoleCommands commands(host, loader, game, screen, {quellixPluginPath()});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ConsoleOutcome outcome = commands.run(lines[i]);
        ASSERT_EQ(outcome.errors.size(), 1u) << lines[i];
        // play's stderr must be the file path, ':1: ', the console's one error and a newline, byte
        // for byte.
        EXPECT_EQ(played[i], dir.file("one.scenario") + ":1: " + outcome.errors[0] + "\n") << lines[i];
    }
    // Same clean-up as the fixture's destructor.
    loader.unload();
    WallClock::useSystem();
}

TEST_F(ConsoleCommandsTest, CandidatesAreTheCommandsThenTheWordsACommandTakes) {
    // An empty start gives the command names. Each listed name is then run bare to check that the
    // parser knows it.
    const std::vector<std::string> names = commands.candidates("");
    for (const char* name : {"set", "unset", "show", "pickup", "tank", "mode", "load", "unload", "stat", "expect"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    // Every one is a command the parser knows.
    for (const std::string& name : names) EXPECT_NE(commands.run(name).errors,
                                                   std::vector<std::string>{"unknown command \"" + name + "\""});
    const std::vector<std::string> variables = commands.candidates("set ");
    EXPECT_NE(std::find(variables.begin(), variables.end(), "render_Enable"), variables.end());
    // A word after 'expect missing ' and a word after 'unset' with two spaces must get the same
    // list.
    EXPECT_EQ(commands.candidates("expect missing "), commands.candidates("unset  "));
    EXPECT_EQ(commands.candidates("unload "), std::vector<std::string>{"Quellix"});
    EXPECT_EQ(commands.candidates("reload "), std::vector<std::string>{"Quellix"});
    EXPECT_EQ(commands.candidates("show "), (std::vector<std::string>{"overlay", "page", "items", "canvas", "hover"}));
    // tank takes an amount, so no words are offered.
    EXPECT_EQ(commands.candidates("tank "), std::vector<std::string>{});
}

}  // namespace
