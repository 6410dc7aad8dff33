// What Quellix Trends costs the game, beside Quellix: measured, never asserted.
//   build/bench/trends_bench
// Both plug-ins are loaded as the real host loads them, each by its own
// loader into one host, so that a vehicle-input event reaches both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

const char* const kVehicleInput = "Function TAGame.Car_TA.SetVehicleInput";
const char* const kMatchStart = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";

// A working folder of its own, with QuellixTrends.csv holding `rows` games.
class BenchFolder {
public:
    explicit BenchFolder(int rows) : previous_(std::filesystem::current_path()) {
        folder_ = std::filesystem::temp_directory_path() / ("trends-bench-" + std::to_string(rows));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        std::FILE* file = std::fopen("QuellixTrends.csv", "w");
        if (file == nullptr) throw std::runtime_error("cannot write QuellixTrends.csv");
        std::fputs("ended_utc,mode,result,duration_s,boost_used,bpm,collected,overfill,empty_pct,full_pct,avg_boost,"
                   "big_pads,small_pads\n",
                   file);
        for (int i = 0; i < rows; ++i) {
            std::fprintf(file, "2026-%02d-%02dT%02d:%02d:00Z,online,%c,%d.%03d,%d.250,%d.125,%d.500,%d.750,%d.300,"
                               "%d.900,%d.050,%d,%d\n",
                         1 + i / 2000 % 12, 1 + i / 60 % 28, i / 3 % 24, i % 60, i % 3 ? 'L' : 'W', 280 + i % 40,
                         i % 1000, 500 + i % 300, 300 + i % 250, 400 + i % 200, i % 90, i % 40, i % 25, 30 + i % 30,
                         i % 5, i % 17);
        }
        std::fclose(file);
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// One host, in an online match, with the plug-ins named loaded in that order.
struct Session {
    explicit Session(bool quellix, bool trends, int storedGames = 0) : folder(storedGames) {
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        if (quellix) load(quellixLoader, QUELLIX_PLUGIN_PATH);
        if (trends) load(trendsLoader, TRENDS_PLUGIN_PATH);
        host.game.mode = Host::GameMode::Online;
        host.game.boost().boostAmount = 60.0f;
        host.events.fire(kMatchStart);
    }
    ~Session() {
        trendsLoader.unload();
        quellixLoader.unload();
        Sim::WallClock::useSystem();
    }
    static void load(Sim::PluginLoader& loader, const char* path) {
        const std::string error = loader.load(path);
        if (!error.empty()) throw std::runtime_error(error);
    }
    void set(const char* name, const char* value) { host.cvars.set(*host.cvars.find(name), value); }

    BenchFolder folder;
    Host::HostState host;
    Sim::PluginLoader quellixLoader{host};
    Sim::PluginLoader trendsLoader{host};
};

// Every input tick moves the clock on by 1/120 s, as in the game.
void fireInputs(benchmark::State& state, Session& session) {
    const Host::EventId id = session.host.events.intern(kVehicleInput);
    for (auto _ : state) {
        Sim::WallClock::advanceVirtual(83'333);
        session.host.events.fire(id);
    }
}

// The host's floor: the event dispatched to a callback that does nothing.
void BM_VehicleInput_EmptyHook(benchmark::State& state) {
    Host::HostState host;
    host.gameWrapperFor(host.newOwner())->HookEvent(kVehicleInput, [](const std::string&) {});
    const Host::EventId id = host.events.intern(kVehicleInput);
    for (auto _ : state) {
        Sim::WallClock::advanceVirtual(83'333);
        host.events.fire(id);
    }
}
BENCHMARK(BM_VehicleInput_EmptyHook);

void BM_VehicleInput_QuellixAlone(benchmark::State& state) {
    Session session(true, false);
    fireInputs(state, session);
}
BENCHMARK(BM_VehicleInput_QuellixAlone);

void BM_VehicleInput_TrendsAlone(benchmark::State& state) {
    Session session(false, true);
    fireInputs(state, session);
}
BENCHMARK(BM_VehicleInput_TrendsAlone);

// What a second plug-in adds: this minus QuellixAlone.
void BM_VehicleInput_QuellixAndTrends(benchmark::State& state) {
    Session session(true, true);
    fireInputs(state, session);
}
BENCHMARK(BM_VehicleInput_QuellixAndTrends);

// One rendered frame with Trends' two overlay lines; beside it, the frame of
// an empty drawable.
void BM_OverlayFrame_EmptyDrawable(benchmark::State& state) {
    Host::HostState host;
    host.gameWrapperFor(host.newOwner())->RegisterDrawable([](CanvasWrapper) {});
    for (auto _ : state) {
        host.renderFrame();
    }
}
BENCHMARK(BM_OverlayFrame_EmptyDrawable);

void BM_OverlayFrame_Trends(benchmark::State& state) {
    Session session(false, true);
    session.set("trends_overlay_enable", "1");
    session.host.renderFrame();
    if (session.host.canvas.calls().size() != 5) state.SkipWithError("the overlay did not draw its two lines");
    for (auto _ : state) {
        session.host.renderFrame();
    }
}
BENCHMARK(BM_OverlayFrame_Trends);

// Loading the plug-in, dlopen and onLoad included, with no file and with a
// file of 10,000 games.
void BM_LoadTrends(benchmark::State& state) {
    BenchFolder folder(static_cast<int>(state.range(0)));
    Host::HostState host;
    Sim::PluginLoader loader(host);
    for (auto _ : state) {
        const std::string error = loader.load(TRENDS_PLUGIN_PATH);
        state.PauseTiming();
        if (!error.empty()) state.SkipWithError(error.c_str());
        loader.unload();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTrends)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The settings page, headless, with the chart of the newest 25 games.
void BM_TrendsPage_Headless(benchmark::State& state) {
    Session session(false, true, static_cast<int>(state.range(0)));
    Sim::Screen screen;
    auto* page = session.trendsLoader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    for (auto _ : state) {
        screen.frame(session.host, page, title);
    }
}
BENCHMARK(BM_TrendsPage_Headless)->Arg(25)->Arg(10'000);

}  // namespace
