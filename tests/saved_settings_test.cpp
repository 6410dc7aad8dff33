// velmora.cfg: the values of the variables registered to be saved, kept from
// one run to the next, through the real host's registry, and through `play`
// with the real Quellix.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scenario_runner.h"
#include "sim/session/saved_settings.h"
#include "support/file_kinds.h"
#include "support/temp_dir.h"
#include "velmora/host.h"

using Velmora::Sim::readSavedSettingLine;
using Velmora::Sim::savedSettingLine;
using Velmora::Sim::SavedSettings;

namespace {

TEST(SavedSettingLine, EveryValueIsOneLineThatReadsBackAsTheSameBytes) {
    EXPECT_EQ(savedSettingLine("overlayXPosition", "1300"), "overlayXPosition \"1300\"\n");
    EXPECT_EQ(savedSettingLine("x", "a \"b\" C:\\stats"), "x \"a \\\"b\\\" C:\\\\stats\"\n");
    for (const std::string& value : std::vector<std::string>{"", "1", "a \"quoted\" word", "C:\\stats\\", "two\nlines\r\n", "\ttab",
                                    "# no comment", "\xC3\xBC\x01\x7F", std::string("nul\0byte", 8)}) {
        const std::string line = savedSettingLine("name", value);
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
        std::string problem;
        const auto read = readSavedSettingLine(line.substr(0, line.size() - 1), problem);
        ASSERT_TRUE(read) << line << problem;
        EXPECT_EQ(read->first, "name");
        EXPECT_EQ(read->second, value);
    }
}

TEST(SavedSettingLine, SaysWhyALineCannotBeRead) {
    const struct {
        const char* line;
        const char* problem;  // empty: it reads
    } cases[] = {
        {"  render_Enable \t \"1\"  \r", ""},  // spaces around, a carriage return at the end
        {"render_Enable 1", "a value in double quotes must follow the name"},
        {"render_Enable", "a value in double quotes must follow the name"},
        {"render_Enable\"1\"", "a value in double quotes must follow the name"},
        {"\"render_Enable\" \"1\"", "it does not start with a name"},
        {"render_Enable \"1", "a quoted text has no closing \""},
        {"render_Enable \"1\" 2", "nothing may follow the value's closing quote"},
        {"render\x01Enable \"1\"", "the name has a control character"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto read = readSavedSettingLine(c.line, problem);
        EXPECT_EQ(read.has_value(), std::string(c.problem).empty()) << c.line;
        EXPECT_EQ(problem, c.problem) << c.line;
        if (read) {
            EXPECT_EQ(*read, std::make_pair(std::string("render_Enable"), std::string("1")));
        }
    }
}

// One run of a host in the test's folder: its own registry, its own velmora.cfg reading.
struct HostRun {
    Velmora::Host::HostState host;
    Velmora::Host::OwnerId owner = host.newOwner("Plug");
    std::shared_ptr<CVarManagerWrapper> cvars = host.cvarManagerFor(owner);
    SavedSettings settings{host};
};

class SavedSettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    WorkingDirectory inFolder{dir.path()};
    std::string cfg = dir.file("velmora.cfg");

    static ino_t inode(const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }
};

TEST_F(SavedSettingsTest, AValueSavedInOneRunIsSetAtTheNextLoadWithItsCallbacks) {
    {
        HostRun first;
        first.cvars->registerCvar("overlayScale", "2");
        first.cvars->registerCvar("secret", "x", "", true, false, 0, false, 0, /*saveToConfig=*/false);
        first.cvars->registerCvar("games", "5", "", true, true, 5, true, 25);
        first.settings.apply(first.owner);
        first.cvars->getCvar("overlayScale").setValue(std::string("3"));
        first.cvars->getCvar("secret").setValue(std::string("y"));
        first.settings.save();
        EXPECT_EQ(first.host.console.lines(), std::vector<std::string>{});
    }
    EXPECT_EQ(readFileBytes(cfg), "overlayScale \"3\"\ngames \"5\"\n");

    // Edited by hand: a value past the variable's limit is clamped as `set` clamps it.
    writeFileBytes(cfg, "overlayScale \"3\"\ngames \"40\"\n");
    HostRun second;
    std::vector<std::pair<std::string, std::string>> applied;
    second.settings.onApplied([&](const std::string& name, const std::string& value) { applied.emplace_back(name, value); });
    std::vector<std::string> changes;
    CVarWrapper scale = second.cvars->registerCvar("overlayScale", "2");
    scale.addOnValueChanged([&](const std::string& old, CVarWrapper now) { changes.push_back(old + " -> " + now.getStringValue()); });
    second.cvars->registerCvar("secret", "x", "", true, false, 0, false, 0, false);
    second.cvars->registerCvar("games", "5", "", true, true, 5, true, 25);
    EXPECT_EQ(scale.getStringValue(), "2");  // nothing applies before onLoad has returned
    second.settings.apply(second.owner);
    EXPECT_EQ(changes, std::vector<std::string>{"2 -> 3"});
    EXPECT_EQ(second.cvars->getCvar("games").getStringValue(), "25");
    EXPECT_EQ(second.cvars->getCvar("secret").getStringValue(), "x");
    EXPECT_EQ(applied, (std::vector<std::pair<std::string, std::string>>{{"overlayScale", "3"}, {"games", "40"}}));
}

// A variable that outlived its plug-in's unload is not registered anew when
// the plug-in comes back: it keeps the value it has, whatever the file says.
TEST_F(SavedSettingsTest, OnlyTheVariablesAPlugInRegisteredAnewAreApplied) {
    writeFileBytes(cfg, "v \"9\"\n");
    HostRun run;
    run.cvars->registerCvar("v", "0");
    run.cvars->getCvar("v").setValue(std::string("5"));
    const Velmora::Host::OwnerId again = run.host.newOwner("Plug");
    run.host.cvarManagerFor(again)->registerCvar("v", "0");
    run.settings.apply(again);
    EXPECT_EQ(run.cvars->getCvar("v").getStringValue(), "5");
    run.settings.apply(run.owner);
    EXPECT_EQ(run.cvars->getCvar("v").getStringValue(), "9");
}

TEST_F(SavedSettingsTest, TheLinesOfVariablesNotRegisteredThisTimeStayInTheirPlace) {
    writeFileBytes(cfg, "other \"a \\\"b\\\" \\\\\"\nv \"1\"\nlast \"\"\n");
    HostRun run;
    run.cvars->registerCvar("fresh", "f");
    run.cvars->registerCvar("v", "0");
    run.settings.apply(run.owner);
    run.cvars->getCvar("v").setValue(std::string("2"));
    run.settings.save();
    EXPECT_EQ(readFileBytes(cfg), "other \"a \\\"b\\\" \\\\\"\nv \"2\"\nlast \"\"\nfresh \"f\"\n");
}

TEST_F(SavedSettingsTest, AFileThatWouldNotChangeIsNotWritten) {
    writeFileBytes(cfg, "v \"1\"\n");
    const ino_t before = inode(cfg);
    HostRun run;
    run.cvars->registerCvar("v", "0");
    run.settings.apply(run.owner);
    run.settings.save();
    EXPECT_EQ(inode(cfg), before);
    run.cvars->getCvar("v").setValue(std::string("2"));
    run.settings.save();
    EXPECT_NE(inode(cfg), before);  // a new file, renamed into place
    EXPECT_EQ(readFileBytes(cfg), "v \"2\"\n");
}

TEST_F(SavedSettingsTest, WhatIsNotARegularFileIsReportedOnceAndLeftAlone) {
    for (const Planted kind : {Planted::Directory, Planted::Fifo, Planted::Socket, Planted::Device}) {
        std::filesystem::remove_all(cfg);
        if (!plant(kind, cfg)) continue;
        HostRun run;  // a fifo must not be waited on
        run.cvars->registerCvar("v", "0");
        run.settings.apply(run.owner);
        run.cvars->getCvar("v").setValue(std::string("2"));
        run.settings.save();
        run.settings.save();
        const std::vector<std::string> lines = run.host.console.lines();
        ASSERT_EQ(lines.size(), 1u) << static_cast<int>(kind);
        EXPECT_TRUE(lines[0].starts_with("cannot read velmora.cfg: it is a")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(", not a regular file; the settings start from their defaults and are not saved"))
            << lines[0];
        EXPECT_FALSE(std::filesystem::is_regular_file(cfg));
        EXPECT_FALSE(std::filesystem::exists(cfg + ".bak"));
    }
}

TEST_F(SavedSettingsTest, LinesThatCannotBeReadAreReportedInOneLineAndTheFileIsKeptBeforeItIsSavedOver) {
    const std::string original = "v \"1\"\nbroken line\nw \"2\n" + std::string(70 * 1024, 'x') + "\nx \"3\"";
    writeFileBytes(cfg, original);
    HostRun run;
    EXPECT_EQ(run.host.console.lines(),
              std::vector<std::string>{"cannot read velmora.cfg whole: line 2: a value in double quotes must follow "
                                       "the name (3 lines in all); the lines read apply, and the file is kept as "
                                       "velmora.cfg.bak before it is saved over"});
    for (const char* name : {"v", "w", "x"}) run.cvars->registerCvar(name, "0");
    run.settings.apply(run.owner);
    EXPECT_EQ(run.cvars->getCvar("v").getStringValue(), "1");
    EXPECT_EQ(run.cvars->getCvar("w").getStringValue(), "0");
    EXPECT_EQ(run.cvars->getCvar("x").getStringValue(), "3");  // the last line, without its line feed
    run.settings.save();
    EXPECT_EQ(readFileBytes(cfg + ".bak"), original);
    EXPECT_EQ(readFileBytes(cfg), "v \"1\"\nx \"3\"\nw \"0\"\n");
    EXPECT_EQ(run.host.console.lines().size(), 1u);
}

TEST_F(SavedSettingsTest, AFileThatCannotBeKeptAsideIsNotSavedOver) {
    writeFileBytes(cfg, "broken\n");
    ASSERT_TRUE(plant(Planted::Directory, cfg + ".bak"));
    HostRun run;
    run.cvars->registerCvar("v", "0");
    run.settings.save();
    run.settings.save();  // the same failure is told once
    const std::vector<std::string> lines = run.host.console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "cannot keep velmora.cfg as velmora.cfg.bak: it is a directory, not a regular file; the "
                        "settings are not saved over it");
    EXPECT_EQ(readFileBytes(cfg), "broken\n");
}

// Two runs in one folder, each changing a different setting: both changes
// stay, whichever saves first; a setting both changed holds the last save's.
TEST_F(SavedSettingsTest, TwoRunsStartedWithoutAFileKeepEachOthersChanges) {
    for (const bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst);
        std::filesystem::remove(cfg);
        HostRun first;
        HostRun second;
        for (HostRun* run : {&first, &second}) {
            for (const char* name : {"x", "y"}) run->cvars->registerCvar(name, "0");
            run->settings.apply(run->owner);
        }
        first.cvars->getCvar("x").setValue(std::string("first"));
        second.cvars->getCvar("y").setValue(std::string("second"));
        // Each saves twice, as a run does at an unload and at its end.
        for (int save = 0; save < 2; ++save) {
            for (HostRun* run : secondFirst ? std::vector<HostRun*>{&second, &first}
                                            : std::vector<HostRun*>{&first, &second}) {
                run->settings.save();
            }
        }
        EXPECT_EQ(readFileBytes(cfg), "x \"first\"\ny \"second\"\n");
    }
}

TEST_F(SavedSettingsTest, TwoRunsKeepEachOthersChanges) {
    writeFileBytes(cfg, "a \"1\"\nb \"1\"\nc \"1\"\n");
    HostRun first;
    HostRun second;
    for (HostRun* run : {&first, &second}) {
        for (const char* name : {"a", "b", "c", "d"}) run->cvars->registerCvar(name, "0");
        run->settings.apply(run->owner);
    }
    first.cvars->getCvar("a").setValue(std::string("first"));
    first.cvars->getCvar("c").setValue(std::string("first"));
    second.cvars->getCvar("b").setValue(std::string("second"));
    second.cvars->getCvar("c").setValue(std::string("second"));
    second.cvars->getCvar("d").setValue(std::string("second"));
    first.settings.save();
    second.settings.save();
    EXPECT_EQ(readFileBytes(cfg), "a \"first\"\nb \"second\"\nc \"second\"\nd \"second\"\n");
    // The first saves again without a change of its own: nothing of the second's goes.
    first.settings.save();
    EXPECT_EQ(readFileBytes(cfg), "a \"first\"\nb \"second\"\nc \"second\"\nd \"second\"\n");
    EXPECT_EQ(first.host.console.lines(), std::vector<std::string>{});
    EXPECT_EQ(second.host.console.lines(), std::vector<std::string>{});
}

// A byte order mark, as some editors put before the first line, is no part of the first name.
TEST_F(SavedSettingsTest, AByteOrderMarkAtTheStartIsPassedOver) {
    writeFileBytes(cfg, "\xEF\xBB\xBFv \"9\"\nw \"8\"\n");
    HostRun run;
    run.cvars->registerCvar("v", "0");
    run.cvars->registerCvar("w", "0");
    run.settings.apply(run.owner);
    EXPECT_EQ(run.cvars->getCvar("v").getStringValue(), "9");
    EXPECT_EQ(run.cvars->getCvar("w").getStringValue(), "8");
    EXPECT_EQ(run.host.console.lines(), std::vector<std::string>{});
}

// What is saved reads back: a value whose line fills the reader's limit
// exactly is saved and applies in the next run; one byte more is not saved
// (one console line), and the file keeps the value it had.
TEST_F(SavedSettingsTest, OnlyAValueTheReaderReadsBackIsSaved) {
    const std::size_t fits = SavedSettings::kLongestLine - std::string("v \"\"").size();
    for (const std::size_t length : {fits, fits + 1}) {
        SCOPED_TRACE(length);
        writeFileBytes(cfg, "v \"old\"\n");
        const std::string value(length, 'x');
        {
            HostRun run;
            run.cvars->registerCvar("v", "0");
            run.settings.apply(run.owner);
            run.cvars->getCvar("v").setValue(value);
            run.settings.save();
            run.settings.save();  // said once
            if (length == fits) {
                EXPECT_EQ(run.host.console.lines(), std::vector<std::string>{});
            } else {
                EXPECT_EQ(run.host.console.lines(),
                          std::vector<std::string>{"the value of v is too long to save in velmora.cfg (more than "
                                                   "64 KiB as saved): it holds for this run only"});
            }
        }
        HostRun next;
        next.cvars->registerCvar("v", "0");
        next.settings.apply(next.owner);
        EXPECT_EQ(next.host.console.lines(), std::vector<std::string>{});
        EXPECT_EQ(next.cvars->getCvar("v").getStringValue(), length == fits ? value : "old");
    }
}

// A file that never ends is read up to its limit, and not copied past that
// limit: it cannot be kept, so it is not saved over.
TEST_F(SavedSettingsTest, AFileThatNeverEndsIsNeitherCopiedPastTheLimitNorSavedOver) {
    struct stat pagemap {};
    if (::stat("/proc/self/pagemap", &pagemap) != 0 || !S_ISREG(pagemap.st_mode)) GTEST_SKIP() << "no pagemap";
    std::filesystem::create_symlink("/proc/self/pagemap", cfg);
    HostRun run;
    run.cvars->registerCvar("v", "0");
    run.settings.apply(run.owner);
    run.cvars->getCvar("v").setValue(std::string("2"));
    run.settings.save();
    const std::vector<std::string> lines = run.host.console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("cannot read velmora.cfg whole: it is larger than 16 MiB")) << lines[0];
    EXPECT_EQ(lines[1], "cannot keep velmora.cfg as velmora.cfg.bak: the file is too large; the settings are not "
                        "saved over it");
    EXPECT_EQ(std::filesystem::read_symlink(cfg), "/proc/self/pagemap");
    EXPECT_FALSE(std::filesystem::exists(cfg + ".bak"));
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Two games played at once in one folder, each setting a different variable
// of the real Quellix: velmora.cfg ends with both, every round.
TEST(SavedSettingsPlay, TwoGamesAtOnceKeepBothSettings) {
    TempDir scenarios;
    // Enough play that both have read the file before either saves.
    const std::string work = "mode freeplay\nmatch-start\nwait 10\nmatch-end\n";
    writeFileBytes(scenarios.file("x.scenario"), "set overlayXPosition 640\n" + work);
    writeFileBytes(scenarios.file("y.scenario"), "set overlayYPosition 100\n" + work);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        pid_t players[2];
        for (int i = 0; i < 2; ++i) {
            players[i] = ::fork();
            ASSERT_GE(players[i], 0);
            if (players[i] == 0) {
                std::string out;
                std::string err;
                ::_exit(runSim({"play", scenarios.file(i == 0 ? "x.scenario" : "y.scenario"), "--plugin",
                                quellixPluginPath(), "--workdir", dir.path().string()},
                               out, err));
            }
        }
        for (const pid_t player : players) {
            int status = -1;
            ASSERT_EQ(::waitpid(player, &status, 0), player);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string saved = readFileBytes(dir.file("velmora.cfg"));
        EXPECT_NE(saved.find("overlayXPosition \"640\"\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("overlayYPosition \"100\"\n"), std::string::npos) << saved;
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
    }
}

// Through `play` and the real Quellix: a setting made in one run is there in
// the next in the same folder (its change callback ran: the overlay shows),
// and not in a fresh folder.
TEST(SavedSettingsPlay, ASettingMadeInOneRunHoldsInTheNextInTheSameFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "work");
    const auto play = [&](const std::string& scenario, const std::string& folder) {
        writeFileBytes(dir.file("test.scenario"), scenario);
        std::string out;
        std::string err;
        EXPECT_EQ(runSim({"play", dir.file("test.scenario"), "--plugin", quellixPluginPath(), "--workdir", folder},
                         out, err), 0) << err;
        return out;
    };
    play("set render_Enable 1\nset boostStats_Enable 1\nset overlayXPosition 640\n", dir.file("work"));
    EXPECT_EQ(readFileBytes(dir.file("work/velmora.cfg")),
              "overlayXPosition \"640\"\noverlayYPosition \"900\"\noverlayScale \"2\"\ncool_distance \"200.0\"\n"
              "amountOfGamesToTrack \"5\"\nrender_Enable \"1\"\nboostStats_Enable \"1\"\npadStats_Enable \"0\"\n");

    const std::string overlay = "mode online\nshow overlay\n";
    EXPECT_NE(play(overlay, dir.file("work")).find("[overlay] (640, 900) scale 2 \"Boost Used:"), std::string::npos);
    EXPECT_EQ(play(overlay, dir.path().string()).find("[overlay]"), std::string::npos);

    // A folder where a directory stands at the name: one console line, and the run goes on from the defaults.
    std::filesystem::create_directories(dir.path() / "planted/velmora.cfg");
    const std::string planted = play("expect value render_Enable \"0\"\nset render_Enable 1\n", dir.file("planted"));
    EXPECT_TRUE(planted.starts_with("[console] cannot read velmora.cfg: it is a directory, not a regular file; the "
                                    "settings start from their defaults and are not saved\n[console] Quellix loaded!!\n"))
        << planted;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("planted/velmora.cfg")));
}

}  // namespace
