// velmora-sim check: the sequences it draws, its shrinking, and the built
// program finding each planted fault in a fixture, shrinking it to a short
// scenario that shows it again, and passing a plug-in without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/check/fault_report.h"
#include "sim/check/sequence_generator.h"
#include "sim/check/shrinker.h"
#include "sim/scenario/scenario_parser.h"
#include "velmora/host.h"

namespace fs = std::filesystem;
using namespace Velmora::Sim::Check;

namespace {

// Each line gets its own trailing newline, so a non-empty list ends in '\n' and an empty list
// gives an empty string. This is the form the scenario parser reads, and the form compared between
// runs.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

// The labels and entries hold a double quote, a '#' and a backslash. The drawn scenario lines must
// escape these for the parser to read them back.
PluginSurface twoPlugins() {
    PluginSurface surface;
    surface.plugins = {"Quellix", "QuellixTrends"};
    surface.variables = {{"render_Enable", "1", true, 0.0, true, 1.0},
                         {"overlayXPosition", "1250", true, 0.0, true, 1920.0},
                         {"label", "Inputs", false, 0.0, false, 0.0}};
    // Labels that need quoting in a scenario line.
    surface.items = {{"header", "Stats"}, {"checkbox", "Say \"hi\" # now"}, {"slider", "X Location"},
                     {"combo", "Games"}, {"tab", "Quellix Trends"}, {"tree", "Full Stats"}};
    // Both entries belong to the "Games" combo, and the second holds a backslash, so `choose`
    // lines must escape it as well.
    surface.entries = {{"Games", "10"}, {"Games", "All \\ of them"}};
    return surface;
}

// For 300 seeds from runSeed(42, run), each drawn sequence must have at least 150 lines, parse
// with no errors against the host's events and the two plug-in names, and come out identical when
// drawn again from the same seed.
TEST(CheckSequences, EveryDrawnSequenceIsAScenarioThatParsesAndASeedDrawsTheSame) {
    const PluginSurface surface = twoPlugins();
    std::set<std::string> firstLines;
    for (std::uint64_t run = 0; run < 300; ++run) {
        const std::uint64_t seed = runSeed(42, run);
        const std::vector<std::string> lines = drawSequence(surface, seed, 150);
        ASSERT_GE(lines.size(), 150u);
        Velmora::Host::HostState host;
        const auto parsed = Velmora::Sim::Scenario::parseScenario(joined(lines), "drawn", host.events, surface.plugins);
        // The streamed message is only evaluated when the assertion fails, so front() is only
        // called when errors is non-empty.
        ASSERT_TRUE(parsed.errors.empty()) << "seed " << seed << ": " << parsed.errors.front();
        EXPECT_EQ(drawSequence(surface, seed, 150), lines);
        // The first 200 characters serve as a run's fingerprint; substr returns the whole text
        // when it is shorter.
        firstLines.insert(joined(lines).substr(0, 200));
    }
    // At least 291 distinct fingerprints out of 300 allows at most 9 runs to repeat another's
    // opening.
    EXPECT_GT(firstLines.size(), 290u) << "runs draw unrelated sequences";
}

// Forty runs from runSeed(7, run) are joined into one text, which must contain every command
// prefix somewhere. The regex then asks for 21 back-to-back unload/load pairs, each pair naming
// one plug-in twice; the backreference takes each pair's own name.
TEST(CheckSequences, ADrawnRunReachesEveryKindOfStep) {
    std::string all;
    for (std::uint64_t run = 0; run < 40; ++run) all += joined(drawSequence(twoPlugins(), runSeed(7, run), 150));
    for (const char* command : {"mode ", "main-menu", "match-start", "countdown", "match-end", "input", "boost on",
                                "pickup ", "tank 0", "tank 100", "car absent", "boost-component absent", "rate ",
                                "stat \"Win\"", "wait ", "clock -", "clock +", "frame", "click \"Stats\"",
                                "tick \"Say \\\"hi\\\" # now\"", "choose \"Games\" ", "slide \"X Location\" ",
                                "set render_Enable ", "set label nan", "unset ", "unload Quellix", "load QuellixTrends", "reload ",
                                "scroll "}) {
        // `tick` expects the checkbox label with its quotes backslash-escaped inside the quoted
        // argument.
        EXPECT_NE(all.find(command), std::string::npos) << command;
    }
    // A run of unload/load cycles, for the memory check.
    EXPECT_TRUE(std::regex_search(all, std::regex("(unload (\\w+)\nload \\2\n){21}")));
}

// A predicate saying whether a candidate sequence still shows the fault, with the exact sequence
// shrinking must end at; the name only labels failure messages.
struct ShrinkCase {
    const char* name;
    std::function<bool(const std::vector<std::string>&)> fails;
    std::vector<std::string> expected;
};

// The filler cycles frame, input, "wait 1.25" over 120 lines. The three inserts then land at
// indices 37, 90 and 100 of the final 123 lines, in the order match-start, pickup, match-end.
TEST(CheckShrinking, DropsWhatTheFaultDoesNotNeedAndSimplifiesWhatStays) {
    std::vector<std::string> sequence;
    for (int i = 0; i < 120; ++i) sequence.push_back(i % 3 == 0 ? "frame" : i % 3 == 1 ? "input" : "wait 1.25");
    sequence.insert(sequence.begin() + 37, "match-start");
    sequence.insert(sequence.begin() + 90, "pickup 57.5");
    sequence.insert(sequence.begin() + 100, "match-end");
    // The result is the index of the first matching line, or lines.size() when no line matches.
    const auto position = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    // The expected results show both kinds of shrinking: unneeded lines are dropped, and kept
    // values are simplified ("pickup 57.5" to "pickup small", "wait 1.25" to "wait 0").
    const ShrinkCase cases[] = {
        {"one line", [](const auto& lines) { return std::count(lines.begin(), lines.end(), "match-end") > 0; },
         {"match-end"}},
        {"two lines in order",
         [&](const auto& lines) {
             const auto start = position(lines, "match-start");
             const auto end = position(lines, "match-end");
             // `end < size` requires a match-end. A missing match-start gives start == size > end,
             // so `start < end` also requires match-start before it. In the full sequence, 37 <
             // 100 < 123 holds.
             return end < static_cast<long>(lines.size()) && start < end;
         },
         {"match-start", "match-end"}},
        {"a value made simpler",
         [](const auto& lines) {
             // Only the pickup command matters here, not its value, so the shrinker may rewrite
             // the value.
             return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("pickup"); });
         },
         {"pickup small"}},
        {"a count of lines", [](const auto& lines) { return lines.size() >= 3; }, {"frame", "input", "wait 0"}},
    };
    for (const ShrinkCase& c : cases) {
        // Each case gets up to 1000 tries.
        const ShrinkResult result = shrink(sequence, 0, c.fails, 1000);
        EXPECT_EQ(result.lines, c.expected) << c.name;
        // Whatever shrinking ends with must still satisfy the predicate it was given.
        EXPECT_TRUE(c.fails(result.lines)) << c.name;
    }
    // Bounded: it stops at its tries with what it has, which still fails.
    const ShrinkResult bounded = shrink(sequence, 0, cases[0].fails, 3);
    // With a cap of 3, exactly 3 tries are spent, and the lines kept still fail.
    EXPECT_EQ(bounded.tries, 3u);
    EXPECT_TRUE(cases[0].fails(bounded.lines));
}

// The stat line sits at index 20, the 21st line, which is the value passed as where the fault
// showed.
TEST(CheckShrinking, TheLineTheFaultShowedAtCutsWhatFollowsAtOnce) {
    std::vector<std::string> sequence(200, "frame");
    sequence[20] = "stat \"Win\"";
    std::size_t calls = 0;
    const ShrinkResult result = shrink(
        sequence, 21,
        [&](const auto& lines) {
            // Counting predicate calls shows the 179 lines after the fault are cut together.
            // Dropping them one by one would take far more than 40 calls.
            ++calls;
            return std::count(lines.begin(), lines.end(), "stat \"Win\"") > 0;
        },
        1000);
    EXPECT_EQ(result.lines, std::vector<std::string>{"stat \"Win\""});
    EXPECT_LT(calls, 40u);
}

// The comment line joins the kind, the message with its newline turned into a space, and the seed.
// The fault's other two fields do not appear in it. kindOfComment gives no kind for an unknown
// kind or for a line that is not such a comment.
TEST(CheckReport, TheCommentNamesTheKindAndReadsBack) {
    const Fault fault{"exception", "Planted Fault", "it threw\nsomething", 3};
    const std::string comment = faultComment(fault, 77);
    EXPECT_EQ(comment, "# velmora-sim check: exception: it threw something (seed 77)");
    EXPECT_EQ(kindOfComment(comment), "exception");
    EXPECT_EQ(kindOfComment("# velmora-sim check: tea: x"), std::nullopt);
    EXPECT_EQ(kindOfComment("mode online"), std::nullopt);
}

// The built program, from a test folder of its own with its runs' folders in tmp/.
class CheckCommand : public ::testing::Test {
protected:
    // tmp/ becomes the program's TMPDIR, so the closing emptiness check in the planted-fault test
    // shows that every run removed its folder.
    void SetUp() override { fs::create_directories(dir.path() / "tmp"); }

    // The command runs through the shell from the test folder, with output sent to files that are
    // read back into out and err. The result is the exit status, or -1 when the program did not
    // exit normally, such as when killed by a signal.
    int sim(const std::string& arguments) {
        const std::string command = "cd '" + dir.path().string() + "' && TMPDIR='" + dir.file("tmp") + "' '" +
                                    BUILT_VELMORA_SIM + "' " + arguments + " >stdout 2>stderr";
        const int status = std::system(command.c_str());
        out = readFileBytes(dir.file("stdout"));
        err = readFileBytes(dir.file("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // out and err hold what the last sim call printed.
    TempDir dir;
    std::string out;
    std::string err;
};

// One fixture plug-in with a planted fault of one kind.
struct PlantedCase {
    const char* kind;
    const char* fixture;
    std::size_t mostSteps;     // of the shrunk scenario
    bool playFails;            // `play` of it fails too (a crash or an exception)
};

// The memory case allows 46 steps: its 21 unload/load pairs alone take 42 lines.
const PlantedCase kPlanted[] = {
    {"crash", FIXTURE_PLANTED_CRASH, 2, true},            // match-end alone
    {"exception", FIXTURE_PLANTED_EXCEPTION, 3, true},    // match-start, pickup
    {"hang", FIXTURE_PLANTED_HANG, 2, false},             // stat
    {"slow", FIXTURE_PLANTED_SLOW, 2, false},             // countdown
    {"memory", FIXTURE_PLANTED_MEMORY, 46, false},        // the cycles, and a line or two the tries left
    {"outside-write", FIXTURE_PLANTED_OUTSIDE_WRITE, 2, false},  // main-menu
    {"gui-stack", FIXTURE_PLANTED_GUI_STACK, 4, false},   // click "Options", tick "Leave Open"
};

class PlantedFault : public CheckCommand, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedFault, IsFoundConfirmedShrunkAndReplayed) {
    const PlantedCase& c = GetParam();
    // The memory case is skipped when QUELLIX_SANITIZED is set.
    if (QUELLIX_SANITIZED && std::string(c.kind) == "memory") {
        GTEST_SKIP() << "a sanitizer build measures no memory (its allocator keeps what is freed)";
    }
    // The fixture path is single-quoted for the shell command.
    const std::string plugin = std::string(" --plugin '") + c.fixture + "'";
    // Status 1 means check found a fault.
    ASSERT_EQ(sim("check" + plugin + " --seconds 10 --steps 40 --seed 11 -j 2 --out failures --hang-seconds 1 --slow-ms 300"), 1)
        << out << err;
    EXPECT_NE(out.find("seed 11\n"), std::string::npos) << out;
    std::smatch found;
    // The fixture name uses underscores where the kind has hyphens ("outside-write" becomes
    // "fixture_planted_outside_write"). Group 1 captures the written scenario path and group 2 its
    // step count.
    const std::regex faultLine(std::string("FAULT ") + c.kind + " fixture_planted_" + std::regex_replace(c.kind, std::regex("-"), "_") + R"(: [^\n]* -> (failures/)" + c.kind +
                               R"(-1\.scenario) \((\d+) steps\)\n)");
    ASSERT_TRUE(std::regex_search(out, found, faultLine)) << out << err;
    // On failure, the shrunk scenario is printed to show what was kept.
    EXPECT_LE(std::stoul(found[2]), c.mostSteps) << readFileBytes(dir.file(found[1]));
    // The output must end with the summary line, reporting at least one failed run.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n\d+ passed, [1-9]\d* failed\n$)"))) << out;
    // One fault of a kind is written once, however many runs show it.
    const std::regex anyFault(std::string("FAULT ") + c.kind + " ");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), anyFault), std::sregex_iterator()), 1);

    const std::string scenario = found[1];
    const std::string text = readFileBytes(dir.file(scenario));
    // The scenario opens with the same header that faultComment produces, seed included.
    EXPECT_TRUE(text.starts_with(std::string("# velmora-sim check: ") + c.kind + ": ")) << text;
    EXPECT_NE(text.find("(seed "), std::string::npos) << text;

    // Replaying the shrunk scenario must show the same kind again, on the first line of output.
    EXPECT_EQ(sim("check --replay " + scenario + plugin + " --hang-seconds 1 --slow-ms 300"), 1) << out << err;
    EXPECT_TRUE(out.starts_with(std::string("FAULT ") + c.kind + " ")) << out;
    // Only crash and exception faults also make `play` fail.
    if (c.playFails) {
        EXPECT_NE(sim("play " + scenario + plugin + " --workdir ."), 0) << out << err;
    }
    // Every run's folder is gone.
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

// Hyphens become underscores because googletest parameter names allow only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PlantedFault, ::testing::ValuesIn(kPlanted),
                         [](const auto& kind) { return std::regex_replace(kind.param.kind, std::regex("-"), "_"); });

// A fault-free plug-in exits 0 and prints only the seed line and the summary, with no
// "check-failures" folder left behind. Replaying a crash-headed scenario whose steps do not crash
// exits 0 and says so.
TEST_F(CheckCommand, APlugInWithoutFaultsPassesAndAReplayOfNothingShowsNothing) {
    EXPECT_EQ(sim(std::string("check --plugin '") + FIXTURE_COUNTER + "' --seconds 3 --seed 5 -j 2"), 0) << out << err;
    EXPECT_TRUE(std::regex_match(out, std::regex("seed 5\n[1-9]\\d* passed, 0 failed\n"))) << out << err;
    EXPECT_FALSE(fs::exists(dir.path() / "check-failures"));

    writeFileBytes(dir.file("quiet.scenario"), "# velmora-sim check: crash: once (seed 1)\nmatch-start\nmatch-end\n");
    EXPECT_EQ(sim(std::string("check --replay quiet.scenario --plugin '") + FIXTURE_PLANTED_CRASH + "'"), 0) << err;
    EXPECT_EQ(out, "no crash fault shown\n");
}

// A file that cannot load as a library makes the checker exit 1 with no pass/fail summary, so it
// is reported as the checker's error rather than as a run's result.
TEST_F(CheckCommand, APlugInThatCannotBeLoadedIsTheCheckersTroubleNotARunPassed) {
    writeFileBytes(dir.file("NotAPlugin.so"), "not a library");
    EXPECT_EQ(sim("check --plugin NotAPlugin.so --seconds 2 -j 1"), 1) << out << err;
    EXPECT_EQ(out.find(" passed, "), std::string::npos) << out;
    EXPECT_NE(err.find("velmora-sim: cannot look at the plug-ins: cannot load "), std::string::npos) << err;
}

// Every malformed command line, including two plug-ins sharing one file name in different folders,
// must exit 2 with a "velmora-sim: " message.
TEST_F(CheckCommand, ABadCommandLineIsRefusedWithStatus2) {
    for (const char* arguments : {"check --seconds 0", "check --seconds x", "check -j 0", "check --seed -1",
                                  "check --bogus", "check stray", "check --plugin", "check --replay missing.scenario",
                                  "check --plugin a/Same.so --plugin b/Same.so"}) {
        EXPECT_EQ(sim(arguments), 2) << arguments << ": " << out << err;
        EXPECT_NE(err.find("velmora-sim: "), std::string::npos) << arguments;
    }
}

}  // namespace
