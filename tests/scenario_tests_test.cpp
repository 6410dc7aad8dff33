// velmora-sim test, the built program as a user runs it: one line a scenario,
// the closing count and the status; every scenario in a process and a fresh
// folder of its own.
#include "sim/testing/scenario_tests.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "scenario_runner.h"
#include "support/file_kinds.h"

extern char** environ;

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
    // folders made in tmp/ and Quellix (or `plugin`); the exit status, the
    // output in `out` with every scenario's time as "T ms". A runner that
    // hangs is ended after two minutes (status 124), so that it fails the test.
    int test(const std::string& arguments, const std::vector<std::string>& plugins = {quellixPluginPath()}) {
        std::string command = "cd '" + dir.path().string() + "' && TMPDIR='" + dir.file("tmp") +
                              "' timeout -k 5 120 '" + BUILT_VELMORA_SIM + "' test " + arguments;
        for (const std::string& plugin : plugins) command += " --plugin '" + plugin + "'";
        command += " >stdout 2>stderr";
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

// The test folder is a copy of NAME.files with every link resolved: nothing
// the play writes there reaches outside it, and what cannot be copied as a
// file or a folder is refused by name, on one line.
TEST_F(ScenarioTestsTest, NameFilesIsCopiedWithLinksResolvedInsideItAndRefusedOutsideIt) {
    std::map<std::string, std::string> expected;  // by scenario file, its lines in the report

    // Links inside keep working: a relative one to a folder beside, one to a file in a subfolder.
    write("suite/inside.scenario", "expect file dir/sub/x.txt \"real\"\nexpect file alias.txt \"hello\"\n");
    write("suite/inside.files/real/x.txt", "real\n");
    write("suite/inside.files/notes/hello.txt", "hello\n");
    fs::create_directories(dir.path() / "suite/inside.files/dir");
    fs::create_directory_symlink("../real", dir.path() / "suite/inside.files/dir/sub");
    fs::create_symlink("notes/hello.txt", dir.path() / "suite/inside.files/alias.txt");
    expected["inside.scenario"] = "ok suite/inside.scenario (T ms)\n";

    // The host saves velmora.cfg in the working folder: through a link, it
    // would write over the user's notes.
    write("notes.txt", "my notes\n");
    write("suite/outside.scenario", "set overlayXPosition 1000\n");
    fs::create_directories(dir.path() / "suite/outside.files");
    fs::create_symlink(dir.file("notes.txt"), dir.path() / "suite/outside.files/velmora.cfg");
    expected["outside.scenario"] = "FAIL suite/outside.scenario\nvelmora-sim: suite/outside.files/velmora.cfg is a link to "
                          "outside suite/outside.files: refused\n";
    write("suite/outside-relative.scenario", "set overlayXPosition 1000\n");
    fs::create_directories(dir.path() / "suite/outside-relative.files/deep");
    fs::create_symlink("../../../notes.txt", dir.path() / "suite/outside-relative.files/deep/velmora.cfg");
    expected["outside-relative.scenario"] =
        "FAIL suite/outside-relative.scenario\nvelmora-sim: suite/outside-relative.files/deep/velmora.cfg is a link to "
        "outside suite/outside-relative.files: refused\n";

    write("suite/linked.scenario", "mode online\n");
    write("elsewhere/seen.txt", "here\n");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "suite/linked.files");
    expected["linked.scenario"] = "FAIL suite/linked.scenario\nvelmora-sim: suite/linked.files is a link: a scenario's files "
                         "are a folder of its own\n";

    for (const auto& [name, kind] : std::vector<std::pair<std::string, Planted>>{
             {"fifo", Planted::Fifo}, {"socket", Planted::Socket}, {"device", Planted::Device}}) {
        write("suite/" + name + ".scenario", "mode online\n");
        fs::create_directories(dir.path() / ("suite/" + name + ".files/in"));
        if (plant(kind, dir.file("suite/" + name + ".files/in/" + name))) {
            expected[name + ".scenario"] = "FAIL suite/" + name + ".scenario\nvelmora-sim: suite/" + name + ".files/in/" + name +
                             " is a " + name + ": only files and folders are copied\n";
        } else {  // this machine makes none (a device needs CAP_MKNOD)
            expected[name + ".scenario"] = "ok suite/" + name + ".scenario (T ms)\n";
        }
    }

    write("suite/loop.scenario", "mode online\n");
    fs::create_directories(dir.path() / "suite/loop.files/a");
    fs::create_directory_symlink("..", dir.path() / "suite/loop.files/a/up");
    expected["loop.scenario"] = "FAIL suite/loop.scenario\nvelmora-sim: suite/loop.files/a/up is a link to a folder that "
                       "holds it: refused\n";
    write("suite/nothing.scenario", "mode online\n");
    fs::create_directories(dir.path() / "suite/nothing.files");
    fs::create_symlink("gone.txt", dir.path() / "suite/nothing.files/x.txt");
    expected["nothing.scenario"] = "FAIL suite/nothing.scenario\nvelmora-sim: suite/nothing.files/x.txt is a link to nothing\n";

    // A line feed in a name cannot begin a line of the report, nor can another control character hide one.
    write("suite/names.scenario", "mode online\n");
    fs::create_directories(dir.path() / "suite/names.files");
    ASSERT_EQ(::mkfifo(dir.file("suite/names.files/a\nok forged\x1b[1m").c_str(), 0600), 0);
    expected["names.scenario"] = "FAIL suite/names.scenario\nvelmora-sim: suite/names.files/a\\nok forged\\x1b[1m is a fifo: "
                        "only files and folders are copied\n";
    write("suite/bad\nok forged.scenario", "jump\n");
    expected["bad\nok forged.scenario"] =
        "FAIL suite/bad\\nok forged.scenario\nsuite/bad\\nok forged.scenario:1: unknown command \"jump\"\n";

    std::string report;
    std::size_t passing = 0;
    for (const auto& [name, lines] : expected) {  // in the order of their names, as the report goes
        report += lines;
        passing += lines.starts_with("ok ") ? 1 : 0;
    }
    report += std::to_string(passing) + " passed, " + std::to_string(expected.size() - passing) + " failed\n";
    EXPECT_EQ(test("suite -j 2"), 1);
    EXPECT_EQ(out, report);
    EXPECT_EQ(err, "");
    EXPECT_EQ(readFileBytes(dir.file("notes.txt")), "my notes\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

// A sparse file stays sparse in the copy: a large file holding little does not become real data in every test folder.
TEST_F(ScenarioTestsTest, ASparseFileIsCopiedSparse) {
    write("suite/sparse.scenario", "set unruly sparse big.bin\nexpect console \"unruly: big.bin sparse\"\n"
                                   "expect file big.bin \"start*\"\n");
    fs::create_directories(dir.path() / "suite/sparse.files");
    {
        std::ofstream big(dir.file("suite/sparse.files/big.bin"), std::ios::binary);
        big << "start\n";
    }
    fs::resize_file(dir.path() / "suite/sparse.files/big.bin", std::uintmax_t{256} << 20);
    EXPECT_EQ(test("suite", {FIXTURE_UNRULY}), 0) << out;
    EXPECT_EQ(out, "ok suite/sparse.scenario (T ms)\n1 passed, 0 failed\n");
}

// Whether a process is gone (a zombie waiting for whoever took it over counts
// as gone): it is waited for, up to a minute, as its killing may take a moment to land.
bool processEnds(pid_t pid) {
    for (int i = 0; i < 6000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && line.substr(close + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Only a play that reached the end of its scenario passes, and the time
// limit holds whatever the play's helpers do with its streams: the runner
// waits on the play, not on its pipes, and ends its helpers with it.
TEST_F(ScenarioTestsTest, AScenarioPassesOnlyWhenPlayedToItsEndAndHelpersNeitherHoldNorOutliveIt) {
    std::string tenDays;
    for (int day = 0; day < 10; ++day) tenDays += "wait 86400\n";
    write("suite/a-whole.scenario", "set unruly nothing\nmode online\n");
    write("suite/b-exit.scenario", "mode online\nset unruly exit\nexpect console \"never checked\"\n");
    write("suite/c-helper.scenario", "set unruly helper " + dir.file("c.pid") + "\nexpect console \"unruly: helper started\"\n");
    write("suite/d-helper-long.scenario", "mode freeplay\nset unruly helper " + dir.file("d.pid") + "\n" + tenDays);
    // Quellix too: ten days of freeplay with it take far longer than the limit.
    EXPECT_EQ(test("suite -j 2 --timeout 2", {quellixPluginPath(), FIXTURE_UNRULY}), 1);
    EXPECT_EQ(out,
              "ok suite/a-whole.scenario (T ms)\n"
              "FAIL suite/b-exit.scenario\n"
              "velmora-sim: its play ended with status 0 before the end of the scenario\n"
              "ok suite/c-helper.scenario (T ms)\n"
              "FAIL suite/d-helper-long.scenario\n"
              "velmora-sim: still playing after 2 s: stopped\n"
              "2 passed, 2 failed\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    for (const char* file : {"c.pid", "d.pid"}) {
        const pid_t helper = static_cast<pid_t>(std::stol(readFileBytes(dir.file(file))));
        const bool ended = processEnds(helper);
        EXPECT_TRUE(ended) << file;
        if (!ended) ::kill(helper, SIGKILL);
    }
}

// Ctrl+C, SIGTERM or SIGHUP to the runner end every play and remove every
// temporary folder before it exits, with the status a shell expects.
TEST_F(ScenarioTestsTest, AStopSignalEndsEveryPlayAndRemovesEveryFolder) {
    std::string tenDays;
    for (int day = 0; day < 10; ++day) tenDays += "wait 86400\n";
    write("suite/first.scenario", "mode freeplay\n" + tenDays);
    write("suite/second.scenario", "mode freeplay\n" + tenDays);
    write("suite/third.scenario", "mode online\n");
    for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{
             {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string tmp = "TMPDIR=" + dir.file("tmp");
        std::vector<char*> environment{const_cast<char*>(tmp.c_str())};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!std::string_view(*variable).starts_with("TMPDIR=")) environment.push_back(*variable);
        }
        environment.push_back(nullptr);
        const std::string suite = dir.file("suite");
        const std::string plugin = quellixPluginPath();
        std::vector<const char*> argv{BUILT_VELMORA_SIM, "test", suite.c_str(), "-j", "2", "--plugin", plugin.c_str(), nullptr};
        pid_t runner = -1;
        ASSERT_EQ(posix_spawn(&runner, BUILT_VELMORA_SIM, &actions, nullptr, const_cast<char* const*>(argv.data()),
                              environment.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);

        // Both long plays under way: their folders made, their processes started.
        const auto playsRunning = [&] {
            std::size_t folders = 0;
            for (const auto& entry : fs::directory_iterator(dir.path() / "tmp")) folders += entry.is_directory() ? 1 : 0;
            std::size_t plays = 0;
            for (const auto& entry : fs::directory_iterator("/proc")) {
                std::ifstream cmdline(entry.path() / "cmdline");
                std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
                plays += arguments.find(std::string("play") + '\0' + suite) != std::string::npos ? 1 : 0;
            }
            return folders == 2 && plays == 2;
        };
        for (int i = 0; i < 6000 && !playsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(playsRunning()) << name;
        ::kill(runner, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(runner, &status, 0), runner);
        EXPECT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << name;
        EXPECT_EQ(readFileBytes(dir.file("stdout")), "0 passed, 0 failed, 3 not played to the end\n") << name;
        EXPECT_EQ(readFileBytes(dir.file("stderr")),
                  "velmora-sim: stopped by " + name + ": every play ended, every temporary folder removed\n");
        EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << name;
        // No play is left running: they were the runner's children, in groups of their own.
        bool anyPlay = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            anyPlay = anyPlay || arguments.find(std::string("play") + '\0' + suite) != std::string::npos;
        }
        EXPECT_FALSE(anyPlay) << name;
    }
}

// expect file and expect no file look in the working folder only.
TEST_F(ScenarioTestsTest, ExpectFileTakesOnlyNamesInTheWorkingFolder) {
    write("secret.txt", "the secret\n");
    const std::string secret = dir.file("secret.txt");
    write("suite/absolute.scenario", "expect file " + secret + " \"nothing like it\"\n");
    write("suite/up.scenario", "expect file ../../secret.txt \"nothing like it\"\n");
    write("suite/up-no.scenario", "expect no file \"a/../../b\"\n");
    write("suite/same.scenario", "expect file " + secret + " same-as up.scenario\n");
    write("suite/inside.scenario", "expect no file a/b/c.txt\nexpect no file ./x\n");
    EXPECT_EQ(test("suite"), 1);
    EXPECT_EQ(out,
              "FAIL suite/absolute.scenario\n"
              "suite/absolute.scenario:1: expect file takes a name in the working folder, not the absolute path \"" +
                  secret +
                  "\"\n"
                  "ok suite/inside.scenario (T ms)\n"
                  "FAIL suite/same.scenario\n"
                  "suite/same.scenario:1: expect file takes a name in the working folder, not the absolute path \"" +
                  secret +
                  "\"\n"
                  "FAIL suite/up-no.scenario\n"
                  "suite/up-no.scenario:1: expect no file takes a name in the working folder; .. leaves it in "
                  "\"a/../../b\"\n"
                  "FAIL suite/up.scenario\n"
                  "suite/up.scenario:1: expect file takes a name in the working folder; .. leaves it in "
                  "\"../../secret.txt\"\n"
                  "1 passed, 4 failed\n");
    EXPECT_EQ(out.find("the secret"), std::string::npos);
}

// A pattern's long piece against a long line costs the line's length, not
// their product: a 512 KiB piece that almost matches everywhere in lines of a
// MiB (with a search that costs their product, each takes a minute or more,
// and the runner is ended by the test's two-minute guard).
TEST_F(ScenarioTestsTest, ALongPieceAgainstALongLineIsMatchedInOnePass) {
    const std::string piece = std::string((512u << 10) - 1, 'a') + "b";
    write("suite/long.scenario", "expect file long.txt \"*" + piece + "*\"\nexpect no console \"*" + piece + "*\"\n");
    // Lines of up to a MiB are matched whole; the last one matches.
    std::string lines;
    for (int i = 0; i < 8; ++i) lines += std::string((1u << 20) - 1, 'a') + "\n";
    write("suite/long.files/long.txt", lines + std::string((1u << 20) - 2, 'a') + "b\n");
    EXPECT_EQ(test("suite"), 0);
    EXPECT_EQ(out, "ok suite/long.scenario (T ms)\n1 passed, 0 failed\n");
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
         "velmora-sim: --timeout needs 0 (no limit) or seconds from 0.001 to 1000000\n" + help},
        // Too small to keep: refused, never rounded to 0 (no limit).
        {{"test", "a.scenario", "--timeout", "0.0004"}, 2, "",
         "velmora-sim: --timeout needs 0 (no limit) or seconds from 0.001 to 1000000\n" + help},
        {{"test", "a.scenario", "--timeout=0.0009"}, 2, "",
         "velmora-sim: --timeout needs 0 (no limit) or seconds from 0.001 to 1000000\n" + help},
        {{"test", "a.scenario", "--timeout", "1e-300"}, 2, "",
         "velmora-sim: --timeout needs 0 (no limit) or seconds from 0.001 to 1000000\n" + help},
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

// A file that never ends (a link to /proc/self/pagemap, where no hard link
// can be made) is read up to a limit, and the expectation fails with one line.
TEST(ExpectFileReading, AFileThatNeverEndsIsReadUpToALimit) {
    TempDir dir;
    fs::create_symlink("/proc/self/pagemap", dir.path() / "endless");
    const std::string scenario = dir.file("endless.scenario");
    writeFileBytes(scenario, "expect file endless \"x\"\n");
    std::string out;
    std::string err;
    EXPECT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--workdir", dir.path().string()}, out, err), 1);
    EXPECT_EQ(err, scenario + ":1: expected file endless \"x\", got a file longer than 64 MiB, read no further\n");
}

}  // namespace
