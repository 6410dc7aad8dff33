// Reading the statistics file: time and heap allocations per reading, measured
// never asserted.
//   build/bench/quellix_bench --benchmark_filter=Stats
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "plugin/Quellix.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/scenario/scenario.h"
#include "stats/game_record.h"
#include "stats/stats_format.h"
#include "velmora/host.h"

// Every heap allocation of this program, the loaded Quellix.so included (its
// operator new resolves to this one), is counted.
namespace {
std::size_t allocationCount = 0;

void* allocate(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

__attribute__((visibility("default"))) void* operator new(std::size_t size) { return allocate(size); }
__attribute__((visibility("default"))) void* operator new[](std::size_t size) { return allocate(size); }
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Velmora;

const char* const kMainMenu = "Function TAGame.GFxData_MainMenu_TA.MainMenuAdded";

// The built Quellix.so loaded into a host, working in a folder whose
// statistics file holds 25 games.
struct StatsFolder {
    StatsFolder() : previous(std::filesystem::current_path()), loader(host) {
        folder = std::filesystem::temp_directory_path() / "quellix-stats-bench";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        GameHistory games;
        for (int i = 0; i < 25; ++i) games.push_back(GameRecord{i, i % 4, 100.25 + i, i % 3 ? 'L' : 'W'});
        const std::string text = formatStatsRecords(games);
        std::FILE* file = std::fopen("QuellixStats.txt", "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);

        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        if (const std::string error = loader.load(QUELLIX_PLUGIN_PATH); !error.empty()) throw std::runtime_error(error);
        quellix = static_cast<Quellix*>(loader.plugin().object.get());
    }
    ~StatsFolder() {
        loader.unload();
        Sim::WallClock::useSystem();
        std::filesystem::current_path(previous);
    }

    // As a freshly loaded plug-in before its first main menu.
    void forgetReading() {
        quellix->statsLoaded = false;
        quellix->gameHistory.clear();
    }

    std::filesystem::path previous;
    std::filesystem::path folder;
    Host::HostState host;
    Sim::PluginLoader loader;
    Quellix* quellix = nullptr;
};

void reportAllocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs_per_reading"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The first main menu after load, fired at the loaded plug-in: the file is
// read and the averages are worked out.
void BM_Stats_MainMenuReading_25Games(benchmark::State& state) {
    StatsFolder stats;
    const Host::EventId mainMenu = stats.host.events.intern(kMainMenu);
    std::size_t allocations = 0;
    for (auto _ : state) {
        stats.forgetReading();
        const std::size_t before = allocationCount;
        stats.host.events.fire(mainMenu);
        allocations += allocationCount - before;
    }
    if (stats.quellix->gameHistory.size() != 25) state.SkipWithError("the 25 games were not read");
    reportAllocations(state, allocations);
}
BENCHMARK(BM_Stats_MainMenuReading_25Games);

// The reading alone, without working out the averages.
void BM_Stats_LoadStats_25Games(benchmark::State& state) {
    StatsFolder stats;
    std::size_t allocations = 0;
    for (auto _ : state) {
        stats.forgetReading();
        const std::size_t before = allocationCount;
        stats.quellix->loadStats(stats.quellix->statsFileName, stats.quellix->gameHistory);
        allocations += allocationCount - before;
    }
    if (stats.quellix->gameHistory.size() != 25) state.SkipWithError("the 25 games were not read");
    reportAllocations(state, allocations);
}
BENCHMARK(BM_Stats_LoadStats_25Games);

}  // namespace
