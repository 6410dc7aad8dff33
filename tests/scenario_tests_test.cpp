// velmora-sim test, the built program as a user runs it: one line a scenario,
// the closing count and the status; every scenario in a process and a fresh
// folder of its own.
#include "sim/testing/scenario_tests.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "scenario_runner.h"

namespace fs = std::filesystem;

namespace {

class ScenarioTestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "suite");
        fs::create_directories(dir.path() / "tmp");
    }

    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir.path() / name).parent_path());
        writeFileBytes(dir.file(name), text);
    }

    // Runs the built velmora-sim from the test's folder, with its temporary
    // folders made in tmp/; the exit status, the output in `out` with every
    // scenario's time as "T ms".
    int test(const std::string& arguments) {
        const std::string command = "cd '" + dir.path().string() + "' && TMPDIR='" + dir.file("tmp") + "' '" +
                                    BUILT_VELMORA_SIM + "' test " + arguments + " --plugin '" + quellixPluginPath() +
                                    "' >stdout 2>stderr";
        const int status = std::system(command.c_str());
        out = std::regex_replace(readFileBytes(dir.file("stdout")), std::regex(R"(\(\d+ ms\))"), "(T ms)");
        err = readFileBytes(dir.file("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir;
    std::string out;
    std::string err;
};

TEST_F(ScenarioTestsTest, OneLineAScenarioItsFailuresAndTheCount) {
    write("suite/pass.scenario", "mode online\nmatch-start\nexpect console \"Match Has Started\"\n");
    write("suite/fail.scenario", "mode online\nexpect console \"Match Has Started\"\nmatch-start\n");
    write("suite/nested/bad.scenario", "jump\n");
    fs::create_symlink("nowhere.scenario", dir.path() / "suite/gone.scenario");
    write("suite/pass.files/not-a-test.scenario", "jump\n");  // a scenario's files are not scenarios
    write("notes.txt", "not a scenario\n");

    for (const char* jobs : {"-j 1", "-j3"}) {
        EXPECT_EQ(test(std::string(jobs) + " suite"), 1) << jobs;
        EXPECT_EQ(err, "");
        EXPECT_EQ(out,
                  "FAIL suite/fail.scenario\n"
                  "suite/fail.scenario:2: expected console \"Match Has Started\", got \"Quellix loaded!!\", the only "
                  "console line since the start\n"
                  "FAIL suite/gone.scenario\n"
                  "velmora-sim: cannot read the scenario suite/gone.scenario: there is no such file\n"
                  "FAIL suite/nested/bad.scenario\n"
                  "suite/nested/bad.scenario:1: unknown command \"jump\"\n"
                  "ok suite/pass.scenario (T ms)\n"
                  "1 passed, 3 failed\n")
            << jobs;
    }

    // Named one by one, in the order named; status 0 when none failed.
    EXPECT_EQ(test("suite/pass.scenario notes.scenario suite/pass.scenario"), 1);
    EXPECT_EQ(out,
              "ok suite/pass.scenario (T ms)\n"
              "FAIL notes.scenario\n"
              "velmora-sim: cannot read the scenario notes.scenario: there is no such file\n"
              "ok suite/pass.scenario (T ms)\n"
              "2 passed, 1 failed\n");
    EXPECT_EQ(test("suite/pass.scenario"), 0);
    EXPECT_EQ(out, "ok suite/pass.scenario (T ms)\n1 passed, 0 failed\n");
}

// Whether every character of `text` is whole UTF-8.
bool wholeUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

// A play's messages past 64 KiB are not shown, and the cut falls between
// characters: two names one byte apart put it inside a two-byte character
// for one of them.
TEST_F(ScenarioTestsTest, MessagesCutAtTheirLimitAreCutBetweenCharacters) {
    std::string command;
    for (int i = 0; i < 40'000; ++i) command += "\xC3\xA9";
    write("suite/a.scenario", command + "\n");
    write("suite/ab.scenario", command + "\n");
    EXPECT_EQ(test("suite"), 1);
    EXPECT_TRUE(wholeUtf8(out));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out.substr(0, 200);
    const std::regex notShown(R"(velmora-sim: (\d+) more bytes of its messages not shown\n)");
    std::vector<int> dropped;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), notShown); it != std::sregex_iterator(); ++it) {
        dropped.push_back(std::stoi((*it)[1]));
    }
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(std::abs(dropped[0] - dropped[1]) % 2, 0) << "one of them gave a byte of its split character up";
}

TEST_F(ScenarioTestsTest, EachScenarioPlaysInAFreshFolderWithItsOwnFilesThatIsRemovedAfterwards) {
    // Two scenarios that would see each other's statistics file in a shared folder.
    const std::string playsOneGame =
        "expect no file QuellixStats.txt\nexpect no file seen.txt\nmode online\nmatch-end\nexpect file QuellixStats.txt \"L\"\n";
    write("suite/first.scenario", playsOneGame);
    write("suite/second.scenario", playsOneGame);
    // A third reads the statistics file its NAME.files folder holds.
    write("suite/seeded.scenario", "main-menu\nexpect page \"Averages From Past 2 Games - Boost Used: 15.000000*\"\n"
                                   "expect file notes/seen.txt \"here\"\n");
    write("suite/seeded.files/QuellixStats.txt", "10\r\n1\r\n2\r\nW\r\n20\r\n0\r\n0\r\nL\r\n");
    write("suite/seeded.files/notes/seen.txt", "here\n");

    EXPECT_EQ(test("suite -j 1"), 0) << out;
    EXPECT_EQ(out,
              "ok suite/first.scenario (T ms)\n"
              "ok suite/second.scenario (T ms)\n"
              "ok suite/seeded.scenario (T ms)\n"
              "3 passed, 0 failed\n");
    EXPECT_FALSE(fs::exists(dir.path() / "suite/QuellixStats.txt"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    EXPECT_EQ(readFileBytes(dir.file("suite/seeded.files/QuellixStats.txt")),
              "10\r\n1\r\n2\r\nW\r\n20\r\n0\r\n0\r\nL\r\n");
}

TEST_F(ScenarioTestsTest, AScenarioStillPlayingAfterTheTimeLimitIsStopped) {
    std::string tenDays;
    for (int day = 0; day < 10; ++day) tenDays += "wait 86400\n";
    // Freeplay drives the car all the time: every input of the ten days is raised.
    write("suite/long.scenario", "mode freeplay\n" + tenDays);
    EXPECT_EQ(test("suite --timeout 0.5"), 1);
    EXPECT_EQ(out, "FAIL suite/long.scenario\nvelmora-sim: still playing after 0.5 s: stopped\n0 passed, 1 failed\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

TEST(ScenarioTestsCommandLine, WhatCannotRunIsSaid) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string help = "velmora-sim: velmora-sim --help lists the commands\n";
    const std::vector<Case> cases{
        {{"test"}, 2, "", "velmora-sim: test needs a scenario or a folder of scenarios\n" + help},
        {{"test", "a.scenario", "-j", "0"}, 2, "",
         "velmora-sim: -j needs a number of scenarios to play at once, from 1 to 1024\n" + help},
        {{"test", "a.scenario", "-jx"}, 2, "",
         "velmora-sim: -j needs a number of scenarios to play at once, from 1 to 1024\n" + help},
        {{"test", "a.scenario", "--timeout", "-1"}, 2, "",
         "velmora-sim: --timeout needs seconds from 0 (no limit) to 1000000\n" + help},
        {{"test", "a.scenario", "--plugin"}, 2, "", "velmora-sim: --plugin needs a value\n" + help},
        {{"test", "a.scenario", "--verbose"}, 2, "", "velmora-sim: unknown option --verbose\n" + help},
        {{"test", "a.scenario", "--plugin", "a/Quellix.so", "--plugin", "b/Quellix.so"}, 2, "", ""},
        {{"test", dir.file("empty")}, 1,
         "FAIL " + dir.file("empty") + "\nvelmora-sim: no *.scenario under " + dir.file("empty") +
             "\n0 passed, 1 failed\n",
         ""},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string err;
        EXPECT_EQ(runSim(c.args, out, err), c.status) << c.args.back();
        EXPECT_EQ(out, c.out) << c.args.back();
        if (!c.err.empty()) {
            EXPECT_EQ(err, c.err) << c.args.back();
        } else if (c.status == 2) {
            EXPECT_TRUE(err.starts_with("velmora-sim: two plug-ins are named Quellix")) << err;
        }
    }
}

}  // namespace
