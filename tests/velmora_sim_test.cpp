// The velmora-sim program: its command line, the info report, and the real
// binary with its default plug-in.
#include "sim/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scenario_runner.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

class VelmoraSimTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string out;
    std::string err;
};

TEST_F(VelmoraSimTest, InfoDescribesTheLoadedPlugin) {
    ASSERT_EQ(runSim({"info", quellixPluginPath()}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    const std::vector<std::string> lines = linesOf(out);
    // The report's lines, in this order (the build path of the source varies).
    const std::vector<std::string> expected{
        "plug-in " + quellixPluginPath(),
        "record:",
        "  hostApiVersion  95",
        "  reserved0       0",
        "  classLabel      \"Quellix\"",
        "  displayName     \"Tracks Boost\"",
        "  versionLabel    \"1.0.0.721\"",
        "  kindFlags       1",
        "  reserved1       0",
        "  createEntry     getPlugin",
        "  releaseEntry    deleteMe",
        "settings page: \"Quellix\"",
        "console (1):",
        "  Quellix loaded!!",
        "variables (8):",
        "  name                  value    default  min  max  on change  description",
        "  overlayXPosition      \"1300\"   \"1300\"   -    -    0          \"Set the postion of the overlay on the x axis\"",
        "  overlayYPosition      \"900\"    \"900\"    -    -    0          \"Set the position of the overlay on the y axis\"",
        "  overlayScale          \"2\"      \"2\"      -    -    0          \"Sets the scale of the overlay\"",
        "  cool_distance         \"200.0\"  \"200.0\"  -    -    0          \"Distance to place the ball above\"",
        "  amountOfGamesToTrack  \"5\"      \"5\"      5    25   1          \"How many games to track\"",
        "  render_Enable         \"0\"      \"0\"      -    -    1          \"Enables on screen stats\"",
        "  boostStats_Enable     \"0\"      \"0\"      -    -    1          \"Enables on screen Boost stats\"",
        "  padStats_Enable       \"0\"      \"0\"      -    -    1          \"Enables on screen Boost Pad stats\"",
        "hooks (8):",
        "  1  HookEventWithCallerPost<ServerWrapper>  \"Function TAGame.GFxHUD_TA.HandleStatEvent\"",
        "  2  HookEvent                               \"Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState\"",
        "  3  HookEventWithCallerPost<ActorWrapper>   \"Function TAGame.VehiclePickup_TA.EventPickedUp\"",
        "  4  HookEvent                               \"Function TAGame.GameEvent_Soccar_TA.EventMatchEnded\"",
        "  5  HookEvent                               \"Function TAGame.GFxData_MainMenu_TA.MainMenuAdded\"",
        "  6  HookEvent                               "
        "\"Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged\"",
        "  7  HookEvent                               \"Function GameEvent_Soccar_TA.Countdown.BeginState\"",
        "  8  HookEvent                               \"Function TAGame.Car_TA.SetVehicleInput\"",
        "drawables (1)",
        "console at unload (1):",
        "  Quellix Out!",
    };
    ASSERT_EQ(lines.size(), expected.size() + 1) << out;
    EXPECT_TRUE(lines[4].starts_with("  sourceFile      \"") && lines[4].ends_with("Quellix.cpp\"")) << lines[4];
    std::vector<std::string> rest = lines;
    rest.erase(rest.begin() + 4);
    EXPECT_EQ(rest, expected);
}

TEST_F(VelmoraSimTest, RefusedLibrariesGiveOneLineAndStatusOne) {
    const std::string notALibrary = dir.file("notes.so");
    writeFileBytes(notALibrary, "plain text\n");
    for (const std::string& path :
         {notALibrary, std::string(FIXTURE_NO_EXPORTS), std::string(FIXTURE_WRONG_VERSION), std::string(FIXTURE_NO_OBJECT)}) {
        EXPECT_EQ(runSim({"info", path}, out, err), 1) << path;
        EXPECT_EQ(out, "") << path;
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
        EXPECT_TRUE(err.starts_with("velmora-sim: ")) << err;

        const std::string scenario = dir.file("short.scenario");
        writeFileBytes(scenario, "mode online\nmatch-start\n");
        EXPECT_EQ(runSim({"play", scenario, "--plugin", path, "--workdir", dir.path().string()}, out, err), 1) << path;
        EXPECT_EQ(out, "") << path;
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
    }
}

TEST_F(VelmoraSimTest, BadCommandLinesGiveUsageAndStatusTwo) {
    const std::string scenario = dir.file("a.scenario");
    writeFileBytes(scenario, "mode online\n");
    const std::vector<std::vector<std::string>> cases{
        {},
        {"replay", scenario},
        {"info"},
        {"info", "a.so", "b.so"},
        {"play"},
        {"play", scenario, scenario},
        {"play", scenario, "--plugin"},
        {"play", scenario, "--workdir"},
        {"play", scenario, "--speed", "2"},
        {"play", "--plugin", quellixPluginPath()},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(runSim(args, out, err), 2) << ::testing::PrintToString(args);
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("usage: velmora-sim"), std::string::npos) << err;
    }
    EXPECT_EQ(runSim({"play", dir.file("missing.scenario")}, out, err), 2);
    EXPECT_TRUE(err.starts_with(dir.file("missing.scenario") + ": cannot read the scenario: ")) << err;

    EXPECT_EQ(runSim({"--help"}, out, err), 0);
    EXPECT_TRUE(out.starts_with("usage: velmora-sim")) << out;
}

TEST_F(VelmoraSimTest, AWorkdirThatDoesNotExistIsRefused) {
    const std::string scenario = dir.file("a.scenario");
    writeFileBytes(scenario, "mode online\n");
    EXPECT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--workdir", dir.file("nowhere")}, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(err.starts_with("velmora-sim: cannot work in " + dir.file("nowhere") + ": ")) << err;
}

// The built program, run as a user runs it.
class VelmoraSimBinaryTest : public VelmoraSimTest {
protected:
    void SetUp() override {
        VelmoraSimTest::SetUp();
        const char* sim = std::getenv("VELMORA_SIM");
        program = sim ? sim : BUILT_VELMORA_SIM;
    }

    // Runs the program from `cwd` with its output in files; the exit status.
    int runProgram(const std::string& cwd, const std::string& arguments) {
        const std::string command = "cd '" + cwd + "' && '" + program + "' " + arguments + " >'" +
                                    dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
        const int status = std::system(command.c_str());
        out = readFileBytes(dir.file("stdout"));
        err = readFileBytes(dir.file("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string program;
};

TEST_F(VelmoraSimBinaryTest, PlaysWithTheQuellixBesideItAndRelativePaths) {
    // The scenario is found from where the program starts; the statistics file lands in the workdir.
    std::filesystem::create_directory(dir.path() / "season");
    writeFileBytes(dir.file("one.scenario"), R"(main-menu
mode online
rate 0.5
tank 100
match-start
countdown
boost on
wait 0.25
boost off
pickup big
stat Win
match-end
)");
    ASSERT_EQ(runProgram(dir.path().string(), "play one.scenario --workdir season"), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, consoleTranscript({"Quellix loaded!!",
                                      "Could not open requested file..... Usually means first time startup so file "
                                      "hasn't been made yet",
                                      "Match Has Started", "Boosting.....", "Not Boosting/ Boosting has ended....",
                                      "YOU WON THE GAME!", "Game Stats Saved", "Quellix Out!"}));
    EXPECT_EQ(readFileBytes(dir.file("season/QuellixStats.txt")), "12.5\r\n1\r\n0\r\nW\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("QuellixStats.txt")));
}

TEST_F(VelmoraSimBinaryTest, ExitStatusTellsWhatWentWrong) {
    writeFileBytes(dir.file("bad.scenario"), "mode online\n\nboost maybe\n");
    EXPECT_EQ(runProgram(dir.path().string(), "play bad.scenario"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "bad.scenario:3: boost must be on or off\n");

    writeFileBytes(dir.file("good.scenario"), "mode online\n");
    EXPECT_EQ(runProgram(dir.path().string(), "play good.scenario --plugin good.scenario"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(linesOf(err).size(), 1u) << err;

    EXPECT_EQ(runProgram(dir.path().string(), "info '" + std::string(FIXTURE_WRONG_VERSION) + "'"), 1);
    EXPECT_EQ(err, "velmora-sim: " + std::string(FIXTURE_WRONG_VERSION) +
                       " is built for host API version 94, this host runs version 95\n");
}

}  // namespace
