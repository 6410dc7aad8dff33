// Long waits through the whole program: what nobody hears is left out, and
// what Quellix prints, saves and shows stays what raising every input gives.
#include "sim/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/text_lines.h"

namespace {

// A match with Quellix, an hour with Quellix unloaded while the car boosts
// its tank dry (then at rest), and a second match with Quellix back: it reads
// the tank the hour left at the first input, and saves both games.
const std::string kMatchesAroundAnHourUnheard = R"(mode online
match-start
wait 4
boost on
wait 1.5
pickup big
wait 2
boost off
match-end
unload Quellix
tank 60
boost on
wait 3600
boost off
load Quellix
match-start
wait 4
boost on
wait 1.2
boost off
pickup small
wait 0.5
match-end
show overlay
show page
)";

// What Quellix printed: the counter fixture's own lines, overlay line and page left out.
std::vector<std::string> quellixLines(const std::string& out) {
    std::vector<std::string> kept;
    bool counterPage = false;
    for (const std::string& line : linesOf(out)) {
        if (line.starts_with("[page] == ")) counterPage = line == "[page] == Input Counter ==";
        if (counterPage || line.starts_with("[console] counter:") || line.find("\"Inputs: ") != std::string::npos) {
            continue;
        }
        kept.push_back(line);
    }
    return kept;
}

TEST(LongWait, QuellixSeesTheSameWhetherAnUnheardHourIsLeftOutOrRaisedInputByInput) {
    // Alone, the hour that Quellix is away is heard by nobody and left out; with
    // the counter fixture loaded too, every one of its 432,000 inputs is raised.
    std::string outputs[2];
    std::string statistics[2];
    for (int run = 0; run < 2; ++run) {
        TempDir dir;
        const std::string scenario = dir.file("test.scenario");
        writeFileBytes(scenario, kMatchesAroundAnHourUnheard);
        std::vector<std::string> args{"play", scenario, "--plugin", quellixPluginPath()};
        if (run == 1) args.insert(args.end(), {"--plugin", FIXTURE_COUNTER});
        args.insert(args.end(), {"--workdir", dir.path().string()});
        std::string err;
        ASSERT_EQ(runSim(args, outputs[run], err), 0) << err;
        statistics[run] = readFileBytes(dir.file("QuellixStats.txt"));
    }
    EXPECT_EQ(quellixLines(outputs[0]), quellixLines(outputs[1]));
    EXPECT_NE(outputs[0].find("[page] == Quellix =="), std::string::npos) << outputs[0];
    EXPECT_EQ(statistics[0], statistics[1]);
    EXPECT_FALSE(statistics[0].empty());
}

TEST(LongWait, AMatchThenAThousandDaysOfWaitingFinishesWithQuellixLoaded) {
    // After the match no car is driven, and no input is raised.
    // (No time limit here: ctest's catches a hang.)
    TempDir dir;
    std::string scenario = "mode online\nmatch-start\nwait 10\nboost on\nwait 1\nboost off\nmatch-end\n";
    for (int day = 0; day < 1000; ++day) scenario += "wait 86400\n";
    scenario += "show page\n";
    writeFileBytes(dir.file("days.scenario"), scenario);
    std::string out;
    std::string err;
    ASSERT_EQ(runSim({"play", dir.file("days.scenario"), "--plugin", quellixPluginPath(), "--workdir",
                      dir.path().string()},
                     out, err),
              0)
        << err;
    EXPECT_NE(out.find("[console] Game Stats Saved\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[page] == Quellix ==\n"), std::string::npos) << out;
    EXPECT_FALSE(readFileBytes(dir.file("QuellixStats.txt")).empty());
}

TEST(LongWait, InputsAreRaisedInAMatchAndInFreeplayOnly) {
    // A second of play, an hour after the match, a minute at the main menu,
    // then a second of freeplay: the counter hears the two seconds' inputs only.
    TempDir dir;
    writeFileBytes(dir.file("inputs.scenario"), "mode online\nmatch-start\nwait 1\nmatch-end\nwait 3600\nmain-menu\n"
                                                "wait 60\nshow page\nmode freeplay\nwait 1\nshow page\n");
    std::string out;
    std::string err;
    ASSERT_EQ(runSim({"play", dir.file("inputs.scenario"), "--plugin", FIXTURE_COUNTER, "--workdir",
                      dir.path().string()},
                     out, err),
              0)
        << err;
    const std::vector<std::string> lines = linesOf(out);
    std::vector<std::string> counts;
    for (const std::string& line : lines) {
        if (line.starts_with("[page] Inputs since load: ")) counts.push_back(line);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"[page] Inputs since load: 120", "[page] Inputs since load: 240"}))
        << out;
}

}  // namespace
