// What a picture of the host's screen costs: measured, never asserted.
//   build/bench/render_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "plugin/Quellix.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario.h"
#include "stats/game_record.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

// A host with the built Quellix.so loaded, in an online match with the overlay
// on, ten games in the history and the table showing them.
struct TypicalHost {
    TypicalHost() : loader(host) {
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        const std::string error = loader.load(QUELLIX_PLUGIN_PATH);
        if (!error.empty()) throw std::runtime_error(error);
        host.game.mode = Host::GameMode::Online;
        auto* quellix = static_cast<Quellix*>(loader.plugin().object.get());
        for (int i = 0; i < 10; ++i) quellix->appendGame(GameRecord{i, i % 4, 100.0 + i, i % 3 ? 'L' : 'W'});
        set("amountOfGamesToTrack", "10");
        set("render_Enable", "1");
        set("boostStats_Enable", "1");
        set("padStats_Enable", "1");
        host.game.boost().boostAmount = 64.0f;
        host.game.boost().boosting = true;
    }
    ~TypicalHost() {
        loader.unload();
        Sim::WallClock::useSystem();
    }
    void set(const char* name, const char* value) { host.cvars.set(*host.cvars.find(name), value); }

    Host::HostState host;
    Sim::PluginLoader loader;
};

std::string picturePath(const char* name) {
    const auto folder = std::filesystem::temp_directory_path() / "quellix-bench";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// A whole 1920x1080 screenshot as `screenshot FILE.png` takes it: a frame of
// the game view, the overlay and the settings window with its sections and the
// table open, drawn and written as PNG.
void BM_Screenshot_1920x1080_SettingsWindow10Games(benchmark::State& state) {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    const std::string path = picturePath("screenshot.png");
    Sim::Screen screen;
    screen.openSections();
    for (auto _ : state) {
        const std::string error = screen.screenshot(typical.host, page, title, path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Screenshot_1920x1080_SettingsWindow10Games)->Unit(benchmark::kMillisecond);

// The first picture of a screen, as a scenario with one screenshot takes it:
// the picture's fonts are laid out and the game view's backdrop is drawn first.
void BM_Screenshot_1920x1080_FirstOfAScreen(benchmark::State& state) {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    const std::string path = picturePath("first.png");
    for (auto _ : state) {
        Sim::Screen screen;
        screen.openSections();
        const std::string error = screen.screenshot(typical.host, page, title, path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Screenshot_1920x1080_FirstOfAScreen)->Unit(benchmark::kMillisecond);

// The game view and the overlay alone, without the settings window.
void BM_Screenshot_1920x1080_GameViewOnly(benchmark::State& state) {
    TypicalHost typical;
    const std::string path = picturePath("game.png");
    Sim::Screen screen;
    for (auto _ : state) {
        const std::string error = screen.screenshot(typical.host, nullptr, std::string(), path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Screenshot_1920x1080_GameViewOnly)->Unit(benchmark::kMillisecond);

}  // namespace
