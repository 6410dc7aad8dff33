// The host's repair of a settings page that leaves Dear ImGui open: every
// opener, alone and inside a table, returned from and thrown from, played
// through the whole program with the open-GUI fixture. Dear ImGui checks its
// own stacks at each End and each frame (and aborts the process on a failed
// check): a case that completes closed things in an order Dear ImGui accepts.
#include "sim/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/fault_site.h"
#include "support/text_lines.h"

namespace {

struct Opener {
    std::string what;      // the fixture's open_what
    std::string kinds;     // what the host reports closing, alone
    std::string inTable;   // and inside a table's cell
};

void PrintTo(const Opener& c, std::ostream* out) {
    *out << c.what;
}

// Where the page is drawn: each frame, a text capture and a picture.
const std::string kDraws = "frame\nshow page\nscreenshot shot.png\nframe\n";

std::string leftOpenLine(const std::string& kinds) {
    return "[console] Plug-in \"Open Fixture\" returned from drawSettingsPage with Dear ImGui's stacks open (" + kinds +
           "); the host closes them after each call. Reported once.";
}

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class PageRepairTest : public ::testing::TestWithParam<Opener> {
protected:
    // Plays kDraws with the page opening `what`, inside a table or not, then returning or throwing.
    int play(bool inTable, const std::string& then) {
        const std::string scenario = dir.file("test.scenario");
        writeFileBytes(scenario, "set open_what " + GetParam().what + "\nset open_in_table " + (inTable ? "1" : "0") +
                                     "\nset open_then " + then + "\n" + kDraws);
        return runSim({"play", scenario, "--plugin", FIXTURE_OPEN_GUI, "--workdir", dir.path().string()}, out, err);
    }

    TempDir dir;
    std::string out;
    std::string err;
};

TEST_P(PageRepairTest, ReturnedWithItOpenTheHostClosesItReportsItOnceAndDrawsThePageOn) {
    for (const bool inTable : {false, true}) {
        SCOPED_TRACE(inTable ? "in a table" : "alone");
        std::filesystem::remove(dir.file("shot.png"));
        ASSERT_EQ(play(inTable, "return"), 0) << err;
        EXPECT_EQ(err, "");
        const std::vector<std::string> lines = linesOf(out);
        const std::string& kinds = inTable ? GetParam().inTable : GetParam().kinds;
        EXPECT_EQ(countOf(lines, leftOpenLine(kinds)), 1u) << out;
        // Drawn in each frame, the text capture and the picture: never dropped.
        EXPECT_EQ(countOf(lines, "[console] open fixture: drawn"), 4u) << out;
        // (Dear ImGui's log may put a window's first line on the page's line.)
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("[page] open fixture page"); }),
                  1)
            << out;
        EXPECT_TRUE(std::filesystem::exists(dir.file("shot.png")));
    }
}

TEST_P(PageRepairTest, ThrownWithItOpenTheHostClosesItAndUnloadsThePlugin) {
    for (const bool inTable : {false, true}) {
        SCOPED_TRACE(inTable ? "in a table" : "alone");
        ASSERT_EQ(play(inTable, "throw"), 1) << err;
        const std::string fault =
            fixtureFault("drawSettingsPage", "thrown with " + GetParam().what + " open", "Open Fixture");
        EXPECT_EQ(err, dir.file("test.scenario") + ":4: " + fault + "\n");
        const std::vector<std::string> lines = linesOf(out);
        EXPECT_EQ(countOf(lines, "[console] " + fault), 1u) << out;
        EXPECT_EQ(countOf(lines, "[console] open fixture: drawn"), 1u) << out;  // never again once it threw
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.find("returned from") != std::string::npos; }))
            << "a page that threw is reported as faulty only\n"
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Openers, PageRepairTest,
    ::testing::Values(Opener{"id", "ID", "ID, table"},
                      Opener{"table", "table", "table"},
                      Opener{"scrolling table", "table", "table"},
                      Opener{"tree node", "tree node", "tree node, table"},
                      Opener{"child window", "child window", "child window, table"},
                      Opener{"group", "group", "group, table"},
                      Opener{"combo", "popup", "popup, table"},
                      Opener{"menu", "menu", "menu, table"},
                      Opener{"menu bar", "menu bar, child window", "menu bar, child window, table"},
                      Opener{"tab bar", "tab item, tab bar", "tab item, tab bar, table"},
                      Opener{"popup", "popup", "popup, table"},
                      Opener{"tooltip", "tooltip", "tooltip, table"},
                      Opener{"window", "window", "window, table"},
                      Opener{"style colour", "style colour", "table, style colour"},
                      Opener{"style variable", "style variable", "table, style variable"},
                      Opener{"font", "font", "table, font"},
                      Opener{"item width", "item width", "table"},
                      Opener{"text wrap position", "text wrap position", "table, text wrap position"},
                      Opener{"clip rect", "clip rect", "table, clip rect"},
                      Opener{"indent", "indent", "table"},
                      Opener{"disabled block", "disabled block", "table, disabled block"},
                      Opener{"item flag", "item flag", "table, item flag"},
                      Opener{"columns", "columns", "columns, table"}),
    [](const auto& test) {
        std::string name = test.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Openers nested in one another: closed from the innermost, each at its own
// level (what a table holds before the table, what holds it after).
TEST(PageRepair, NestedOpenersAreClosedFromTheInnermost) {
    struct Nest {
        std::string what;
        std::string kinds;
    };
    const std::vector<Nest> cases{
        {"tree node+table+id+tree node", "tree node, ID, table"},
        {"id+table+tab bar+id", "ID, tab item, tab bar, table"},
        {"table+child window+table+tree node", "tree node, table, child window"},
        {"scrolling table+group+table+id", "ID, table, group"},
        {"tab bar+table+columns+tree node", "tree node, columns, table, tab item, tab bar"},
        {"menu bar+popup+table+id", "ID, table, popup, menu bar, child window"},
        {"disabled block+style variable+table+item width", "table, style variable, disabled block"},
    };
    for (const Nest& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string out;
        std::string err;
        const std::string scenario = dir.file("test.scenario");
        writeFileBytes(scenario, "set open_what " + c.what + "\n" + kDraws);
        ASSERT_EQ(runSim({"play", scenario, "--plugin", FIXTURE_OPEN_GUI, "--workdir", dir.path().string()}, out, err), 0)
            << err;
        const std::vector<std::string> lines = linesOf(out);
        EXPECT_EQ(countOf(lines, leftOpenLine(c.kinds)), 1u) << out;
        EXPECT_EQ(countOf(lines, "[console] open fixture: drawn"), 4u) << out;
    }
}

TEST(PageRepair, APageThatLeavesNothingOpenIsNotReported) {
    TempDir dir;
    std::string out;
    std::string err;
    const std::string scenario = dir.file("test.scenario");
    writeFileBytes(scenario, kDraws);
    ASSERT_EQ(runSim({"play", scenario, "--plugin", FIXTURE_OPEN_GUI, "--workdir", dir.path().string()}, out, err), 0)
        << err;
    EXPECT_EQ(out.find("returned from"), std::string::npos) << out;
}

}  // namespace
