// What the plug-in costs the game: measured, never asserted.
//   build/bench/quellix_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/scenario/scenario_player.h"
#include "stats/game_record.h"
#include "plugin/Quellix.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

const char* const kVehicleInput = "Function TAGame.Car_TA.SetVehicleInput";

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// A host with the built Quellix.so loaded as the real host loads it, in an
// online game; `second`, when given, is loaded after it.
struct LoadedHost {
    explicit LoadedHost(const char* second = nullptr) : loader(host) {
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        for (const char* path : {QUELLIX_PLUGIN_PATH, second}) {
            if (path == nullptr) continue;
            const std::string error = loader.load(path);
            if (!error.empty()) throw std::runtime_error(error);
        }
        host.game.mode = Host::GameMode::Online;
    }
    ~LoadedHost() {
        loader.unload();
        Sim::WallClock::useSystem();
    }
    void set(const char* name, const char* value) { host.cvars.set(*host.cvars.find(name), value); }

    Host::HostState host;
    Sim::PluginLoader loader;
};

// The host's own floor: dispatching the event to a callback that does nothing.
void BM_VehicleInput_EmptyHook(benchmark::State& state) {
    Host::HostState host;
    host.gameWrapperFor(host.newOwner())->HookEvent(kVehicleInput, [](const std::string&) {});
    const Host::EventId id = host.events.intern(kVehicleInput);
    for (auto _ : state) {
        host.events.fire(id);
    }
}
BENCHMARK(BM_VehicleInput_EmptyHook);

// One vehicle-input event handled by the loaded plug-in, dispatch included.
void BM_VehicleInput_LoadedPlugin(benchmark::State& state) {
    LoadedHost loaded;
    const Host::EventId id = loaded.host.events.intern(kVehicleInput);
    for (auto _ : state) {
        loaded.host.events.fire(id);
    }
}
BENCHMARK(BM_VehicleInput_LoadedPlugin);

// The same event with a second plug-in loaded after Quellix that hooks it too
// (the counter fixture: one count per event): both plug-ins' share.
void BM_VehicleInput_TwoLoadedPlugins(benchmark::State& state) {
    LoadedHost loaded(COUNTER_PLUGIN_PATH);
    const Host::EventId id = loaded.host.events.intern(kVehicleInput);
    if (loaded.host.events.hookCount(loaded.loader.plugins().back()->owner) != 2) {
        state.SkipWithError("the second plug-in did not hook its events");
    }
    for (auto _ : state) {
        loaded.host.events.fire(id);
    }
}
BENCHMARK(BM_VehicleInput_TwoLoadedPlugins);

// One rendered frame of the overlay with all four lines.
void BM_OverlayFrame_FourLines(benchmark::State& state) {
    LoadedHost loaded;
    loaded.set("render_Enable", "1");
    loaded.set("boostStats_Enable", "1");
    loaded.set("padStats_Enable", "1");
    loaded.host.renderFrame();
    if (loaded.host.canvas.calls().size() != 9) state.SkipWithError("the overlay did not draw four lines");
    for (auto _ : state) {
        loaded.host.renderFrame();
    }
}
BENCHMARK(BM_OverlayFrame_FourLines);

// The settings page with 25 games, drawn headless (no pixels), both sections open.
void BM_SettingsPage_25Games_Headless(benchmark::State& state) {
    LoadedHost loaded;
    auto* quellix = static_cast<Quellix*>(loaded.loader.plugin().object.get());
    for (int i = 0; i < 25; ++i) quellix->appendGame(GameRecord{i, i % 4, 100.0 + i, i % 3 ? 'L' : 'W'});
    loaded.set("amountOfGamesToTrack", "25");
    Sim::Screen screen;
    auto* page = loaded.loader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    screen.openSections();  // every section open, as a user who looks at everything
    for (auto _ : state) {
        screen.frame(loaded.host, page, title);
    }
}
BENCHMARK(BM_SettingsPage_25Games_Headless);

std::string fiveMinuteMatch() {
    std::ostringstream text;
    text << "mode online\nmain-menu\nmatch-start\ncountdown\nwait 3\n";
    // 300 s of play: every 10 s a boost of 1 s, a small and a big pad.
    for (int i = 0; i < 30; ++i) {
        text << "tank 60\nboost on\nwait 1\nboost off\nwait 2\npickup small\nwait 3\npickup big\nwait 4\n";
    }
    text << "stat Win\nmatch-end\n";
    return text.str();
}

// A five-minute online match replayed by the player: the rate is simulated
// seconds per second of wall time.
void BM_PlayFiveMinuteMatch(benchmark::State& state) {
    NullBuffer nothing;
    std::ostream silent(&nothing);
    // The match end saves the statistics file into the working folder.
    const auto previous = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path() / "quellix-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    const std::string text = fiveMinuteMatch();
    for (auto _ : state) {
        state.PauseTiming();
        auto loaded = std::make_unique<LoadedHost>();
        Sim::Screen screen;
        auto parsed = Sim::Scenario::parseScenario(text, "match.scenario", loaded->host.events);
        Sim::Scenario::Player player(loaded->host, loaded->loader, screen, {QUELLIX_PLUGIN_PATH}, silent, silent);
        state.ResumeTiming();
        player.run(parsed.script);
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    std::filesystem::current_path(previous);
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayFiveMinuteMatch)->Unit(benchmark::kMillisecond);

}  // namespace
