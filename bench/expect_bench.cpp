// What `expect` lines cost a scenario: measured, never asserted.
//   build/bench/quellix_bench --benchmark_filter=BM_Expect
// A check looks at what it names, so N checks cost about N times one, however
// long the console log has grown meanwhile; a run of page checks between two
// changes draws the pages once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/scenario/scenario_player.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Plays `text` over the built Quellix.so, loaded anew for each run (outside
// the time), in a folder of its own; `checks` is how many `expect` lines it holds.
void playChecks(benchmark::State& state, const std::string& text, std::int64_t checks) {
    NullBuffer nothing;
    std::ostream silent(&nothing);
    const auto previous = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path() / "quellix-expect-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    bool allWell = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Host::HostState>();
        auto loader = std::make_unique<Sim::PluginLoader>(*host);
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        if (const std::string error = loader->load(QUELLIX_PLUGIN_PATH); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        Sim::Screen screen;
        auto parsed = Sim::Scenario::parseScenario(text, "checks.scenario", host->events, {"Quellix"});
        Sim::Scenario::Player player(*host, *loader, screen, {QUELLIX_PLUGIN_PATH}, silent, silent);
        state.ResumeTiming();
        allWell = player.run(parsed.script) && allWell;
        state.PauseTiming();
        loader.reset();
        host.reset();
        Sim::WallClock::useSystem();
        state.ResumeTiming();
    }
    std::filesystem::current_path(previous);
    if (!allWell) state.SkipWithError("a check failed: the scenario is not what it measures");
    state.counters["per_check"] = benchmark::Counter(static_cast<double>(checks * state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// N console checks in a match, each finding the line its step just logged:
// the log grows by one line a check.
void BM_ExpectConsole(benchmark::State& state) {
    const std::int64_t checks = state.range(0);
    std::ostringstream text;
    text << "mode online\nmain-menu\nmatch-start\ncountdown\nwait 3\ntank 100\nrate 0\n";
    for (std::int64_t i = 0; i < checks / 2; ++i) {
        text << "boost on\nexpect console \"Boosting.....\"\nboost off\nexpect console \"Not Boosting*\"\n";
    }
    playChecks(state, text.str(), checks);
}
BENCHMARK(BM_ExpectConsole)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// N page checks, ten between two changes of a setting.
void BM_ExpectPage(benchmark::State& state) {
    const std::int64_t checks = state.range(0);
    std::ostringstream text;
    text << "mode online\nmain-menu\n";
    for (std::int64_t i = 0; i < checks / 10; ++i) {
        text << "set render_Enable " << (i % 2) << '\n';
        for (int j = 0; j < 10; ++j) text << "expect page \"[" << (i % 2 ? 'x' : ' ') << "] Turn On Overlay\"\n";
    }
    playChecks(state, text.str(), checks);
}
BENCHMARK(BM_ExpectPage)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
