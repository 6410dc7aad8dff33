// Loading plug-ins again from their files, as `reload`, F5 and `live --watch`
// do: what runs is the library on disk now, whatever was there at the first
// load, and the settings stay.
#include "sim/session/game_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/scenario/scenario.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "velmora/host.h"

using Velmora::Host::HostState;
using Velmora::Sim::GameDriver;
using Velmora::Sim::PluginLoader;

namespace {

// A build putting its new library in place: written beside it, then renamed over it.
void rebuild(const std::string& path, const std::string& from) {
    const std::string staged = path + ".new";
    std::filesystem::copy_file(from, staged, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(staged, path);
}

void rebuildAsBytes(const std::string& path, const std::string& bytes) {
    writeFileBytes(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

std::string pageTitles(const GameDriver& game) {
    std::string titles;
    for (const auto& page : game.pages()) titles += "[" + page.title + "]";
    return titles;
}

TEST(GameDriverReload, LoadsTheLibraryOnDiskNowAndKeepsTheSettings) {
    TempDir dir;
    const std::string path = dir.file("Swap.so");
    rebuild(path, FIXTURE_COUNTER);
    Velmora::Sim::WallClock::useVirtual(Velmora::Sim::Scenario::kDefaultStartTicks);
    HostState host;
    {
        PluginLoader loader(host);
        ASSERT_EQ(loader.load(path), "");
        GameDriver game(host, loader, {path});
        game.refreshPages();
        host.cvars.set(*host.cvars.find("counter_label"), "Laps");
        EXPECT_EQ(pageTitles(game), "[Input Counter]");

        // Another plug-in altogether behind the same name: the new file is what loads.
        rebuild(path, builtPluginPath());
        bool refused = false;
        EXPECT_EQ(game.reload("Swap", refused), "");
        EXPECT_FALSE(refused);
        EXPECT_EQ(pageTitles(game), "[Quellix]");
        const std::vector<std::string> lines = host.console.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "counter: unloaded");
        EXPECT_EQ(lines.back(), "Quellix loaded!!");

        // A library half written cannot be loaded: its plug-in stays unloaded, and says why.
        rebuildAsBytes(path, "not a library");
        EXPECT_TRUE(game.reload("", refused).starts_with("reload: cannot load " + path + ": ")) << path;
        EXPECT_TRUE(refused);
        EXPECT_FALSE(game.anyLoaded());
        EXPECT_EQ(pageTitles(game), "");
        refused = false;
        EXPECT_EQ(game.reload("Swap", refused), "reload: Swap is not loaded");
        EXPECT_EQ(game.reload("", refused), "reload: no plug-in is loaded");
        EXPECT_EQ(game.reload("Other", refused), "reload: no plug-in named Other was given");
        EXPECT_FALSE(refused);

        // The next build loads, over the variables the first one left.
        rebuild(path, FIXTURE_COUNTER);
        EXPECT_EQ(game.load("Swap", refused), "");
        EXPECT_EQ(host.cvars.find("counter_label")->text, "Laps");
    }
    Velmora::Sim::WallClock::useSystem();
}

// Both plug-ins through `play`: a bare reload brings them back in the order
// given, one reloaded alone comes back after the other; the settings stay
// through both, and are what each plug-in goes by: Quellix draws its overlay
// (its switch is a mirror that only a change callback sets).
TEST(ReloadScenario, ReloadsInScenariosWithTheSettingsKept) {
    TempDir dir;
    writeFileBytes(dir.file("reload.scenario"), R"(mode online
set render_Enable 1
set padStats_Enable 1
set counter_label Laps
reload
expect console "counter: unloaded"   # the last loaded first
expect console "Quellix Out!"
expect console "Quellix loaded!!"
expect console "counter: loaded"
expect console "counter: label Laps" # what it watches is set again to the value kept
expect value render_Enable "1"
expect value counter_label "Laps"
reload Quellix
expect console "Quellix loaded!!"
frame
show canvas
show page
)");
    std::string out;
    std::string err;
    const int status = runSim({"play", dir.file("reload.scenario"), "--plugin", builtPluginPath(), "--plugin",
                               FIXTURE_COUNTER, "--workdir", dir.path().string()},
                              out, err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(status, 0);
    // The counter's drawable runs first now: Quellix came back after it.
    EXPECT_NE(out.find("[canvas] SetPosition 100 100\n[canvas] DrawString \"Laps: 0\" 2 2 true false\n"
                       "[canvas] SetColor 255 255 0 255\n[canvas] SetPosition 1300 1000\n"),
              std::string::npos)
        << out;
    const std::size_t counterPage = out.find("[page] == Input Counter ==");
    const std::size_t quellixPage = out.find("[page] == Quellix ==");
    EXPECT_LT(counterPage, quellixPage) << out;
    EXPECT_NE(quellixPage, std::string::npos) << out;
    // The settings were saved as the plug-ins went, and are there for the next run.
    EXPECT_NE(readFileBytes(dir.file("velmora.cfg")).find("counter_label \"Laps\"\n"), std::string::npos);
}

}  // namespace
