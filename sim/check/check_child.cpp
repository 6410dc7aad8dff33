#include "sim/check/check_child.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "sim/command_line.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/process_memory.h"
#include "sim/render/screen.h"
#include "sim/render/screen_driver.h"
#include "sim/scenario/quoted_text.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/scenario/scenario_player.h"
#include "sim/session/game_driver.h"
#include "sim/session/saved_settings.h"
#include "sim/session/scoped_virtual_clock.h"
#include "velmora/host.h"

namespace Velmora::Sim::Check {
namespace {

using Clock = std::chrono::steady_clock;

// Memory: a run of this many unload/load cycles in a row is measured, the
// first cycle's own allocations (a first load's) left out.
constexpr int kMeasuredCycles = 20;
constexpr double kGrowthPerCycle = 1024.0 * 1024.0;
// A sanitizer's allocator keeps what is freed and the shadow of every library
// loaded: there the process grows with each cycle whatever the plug-in does,
// and its leak check ends a leaking one as a crash. Memory is not measured.
constexpr bool kMemoryMeasured = !VELMORA_SIM_SANITIZED;

// The plug-in a console line names: `Plug-in "NAME" ...`.
std::string pluginNamed(const std::string& line) {
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

void report(std::ostream& err, const std::string& kind, int line, const std::string& plugin,
            const std::string& summary) {
    err << "check-fault " << kind << ' ' << line << ' ' << quotedText(plugin) << ' ' << quotedText(summary) << '\n';
    err.flush();
}

// Ends the process when one step has run past the hang limit: the call that
// hangs never returns to be asked.
class Watchdog {
public:
    explicit Watchdog(double hangSeconds) : limit_(std::chrono::duration<double>(hangSeconds)) {
        thread_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    }
    // A step of many events (a long wait in a match) may take longer in all: `events` lends it time.
    void begin(int line, std::int64_t events = 1) {
        line_ = line;
        extra_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1e-5 * static_cast<double>(events)))
                     .count();
        started_ = Clock::now().time_since_epoch().count();
    }
    void end() { started_ = 0; }

private:
    void watch(std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto started = started_.load();
            if (started == 0) continue;
            const Clock::duration running = Clock::now().time_since_epoch() - Clock::duration(started);
            if (running < limit_ + Clock::duration(extra_.load())) continue;
            const std::string line =
                fmt::format("check-fault hang {} \"\" {}\n", line_.load(),
                            quotedText(fmt::format("a step still ran after {:g} s", limit_.count())));
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::chrono::duration<double> limit_;
    std::atomic<Clock::rep> started_{0};
    std::atomic<int> line_{0};
    std::atomic<Clock::rep> extra_{0};
    std::jthread thread_;
};

// The events a step raises, for telling a slow call from a step of many calls.
std::int64_t eventsOf(const Scenario::Step& step) {
    if (const auto* wait = std::get_if<Scenario::Wait>(&step.command)) return std::max<std::int64_t>(1, wait->inputs);
    // A click or a choice draws the page over several frames.
    if (std::holds_alternative<Scenario::Click>(step.command) || std::holds_alternative<Scenario::Tick>(step.command) ||
        std::holds_alternative<Scenario::Choose>(step.command) || std::holds_alternative<Scenario::Slide>(step.command) ||
        std::holds_alternative<Scenario::Drag>(step.command) || std::holds_alternative<Scenario::Hover>(step.command)) {
        return 4;
    }
    return 1;
}

// What a page offers to be clicked: every item once, looked for on each tab
// with each of its sections, nodes and choosers opened in turn.
void discoverItems(Host::HostState& host, Screen& screen, GameDriver& game, std::ostream& err) {
    ScreenDriver driver(screen, host, game.pages());
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> tabs;
    for (const ScreenItem& item : driver.look().items) {
        if (item.kind == ItemKind::Tab && !item.label.empty()) tabs.push_back(item.label);
    }
    if (tabs.empty()) tabs.push_back({});
    for (const std::string& tab : tabs) {
        if (!tab.empty()) driver.click(tab);
        std::set<std::string> opened;
        for (int round = 0; round < 60; ++round) {
            const ScreenCapture capture = driver.look();
            std::string next;
            for (const ScreenItem& item : capture.items) {
                if (item.kind == ItemKind::Text || item.label.empty() || item.inList) continue;
                seen.insert({kindName(item.kind), item.label});
                const bool opens = item.kind == ItemKind::Header || item.kind == ItemKind::TreeNode ||
                                   item.kind == ItemKind::Combo;
                if (opens && next.empty() && opened.count(item.label) == 0) next = item.label;
            }
            if (next.empty()) break;
            opened.insert(next);
            driver.click(next);
            // A chooser's list is open now: its entries, then it is closed again.
            bool listed = false;
            for (const ScreenItem& item : driver.look().items) {
                if (item.inList && !item.label.empty()) {
                    entries.emplace_back(next, item.label);
                    listed = true;
                }
            }
            if (listed) driver.click(next);
        }
    }
    for (const auto& [kind, label] : seen) err << "check-item " << kind << ' ' << quotedText(label) << '\n';
    for (const auto& [chooser, entry] : entries) {
        err << "check-entry " << quotedText(chooser) << ' ' << quotedText(entry) << '\n';
    }
}

void discoverVariables(Host::HostState& host, std::ostream& err) {
    for (const Host::CvarEntry* entry : host.cvars.inOrder()) {
        err << "check-var " << quotedText(entry->name) << ' ' << quotedText(entry->defaultValue) << ' '
            << (entry->hasMin ? fmt::format("{}", entry->min) : "-") << ' '
            << (entry->hasMax ? fmt::format("{}", entry->max) : "-") << '\n';
    }
}

}  // namespace

int runChild(const ChildOptions& options, std::ostream& err) {
    std::string text;
    if (!options.discover) {
        std::ifstream file(options.scenario, std::ios::binary);
        std::ostringstream read;
        read << file.rdbuf();
        if (!file) {
            err << "velmora-sim: cannot read the scenario " << options.scenario << '\n';
            return kUsage;
        }
        text = read.str();
    }
    std::vector<std::string> names;
    for (const std::string& path : options.plugins) names.push_back(libraryNameOf(path));

    Host::HostState host;
    Scenario::ParseResult parsed = Scenario::parseScenario(text, options.scenario, host.events, names);
    if (!parsed.errors.empty()) {
        for (const std::string& error : parsed.errors) err << error << '\n';
        return kUsage;
    }
    WorkingDirectory workingDirectory;
    if (const std::string error = workingDirectory.enter(options.workdir); !error.empty()) {
        err << "velmora-sim: cannot work in " << options.workdir << ": " << error << '\n';
        return kUsage;
    }

    Watchdog watchdog(options.hangSeconds);
    int stepLine = 0;
    std::set<std::string> reported;  // one report of a kind per plug-in
    const auto fault = [&](const std::string& kind, const std::string& plugin, const std::string& summary) {
        if (reported.insert(kind + '\n' + plugin).second) report(err, kind, stepLine, plugin, summary);
    };
    ScopedVirtualClock clock(Scenario::kDefaultStartTicks);
    Screen screen;
    SavedSettings settings(host);
    PluginLoader loader(host);
    loader.useSavedSettings(&settings);
    // Faults name a plug-in by the library name that scenarios use, as far as it can be told.
    const auto libraryOf = [&loader](const std::string& shown) {
        for (const auto& plugin : loader.plugins()) {
            if (plugin->name == shown) return plugin->libraryName;
        }
        return shown;
    };
    host.console.setSink([&](const std::string& line) {
        if (line.starts_with("Plug-in \"") && line.find("\" threw from ") != std::string::npos) {
            fault("exception", libraryOf(pluginNamed(line)), line);
        } else if (line.starts_with("Plug-in \"") && line.find("with Dear ImGui's stacks open") != std::string::npos) {
            fault("gui-stack", libraryOf(pluginNamed(line)), line);
        }
    });

    watchdog.begin(0);
    for (const std::string& path : options.plugins) {
        if (const std::string error = loader.load(path); !error.empty()) {
            err << "velmora-sim: " << error << '\n';
            return kFailure;
        }
    }
    watchdog.end();
    GameDriver game(host, loader, options.plugins);
    std::ostringstream discarded;
    Scenario::Player player(host, game, screen, discarded, discarded);
    game.startClock(Scenario::kDefaultStartTicks);
    game.refreshPages();
    game.settle();

    if (options.discover) {
        watchdog.begin(0);
        discoverVariables(host, err);
        discoverItems(host, screen, game, err);
        watchdog.end();
    }

    // Unload/load cycles in a row: how many, and the memory after the first.
    int cycles = 0;
    std::uint64_t memoryAfterFirst = 0;
    int cyclesEndLine = 0;
    const auto endCycles = [&] {
        if (kMemoryMeasured && cycles > kMeasuredCycles) {
            const double grown = static_cast<double>(Platform::residentBytes()) - static_cast<double>(memoryAfterFirst);
            if (grown / (cycles - 1) >= kGrowthPerCycle) {
                // At the run's last line, so that what follows the cycles is dropped first.
                const int line = stepLine;
                stepLine = cyclesEndLine;
                fault("memory", names.size() == 1 ? names.front() : std::string(),
                      fmt::format("the process grew by {:.1f} MB over {} unload/load cycles", grown / 1048576.0,
                                  cycles - 1));
                stepLine = line;
            }
        }
        cycles = 0;
    };

    const std::vector<Scenario::Step>& steps = parsed.script.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Scenario::Step& step = steps[i];
        stepLine = step.line;
        watchdog.begin(step.line, eventsOf(step));
        const Clock::time_point start = Clock::now();
        player.runStep(parsed.script, step);
        const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        watchdog.end();
        if (milliseconds / static_cast<double>(eventsOf(step)) > options.slowMilliseconds) {
            fault("slow", names.size() == 1 ? names.front() : std::string(),
                  fmt::format("a step took {:.0f} ms", milliseconds));
        }
        // A cycle is an unload followed at once by a load.
        const bool isLoad = std::holds_alternative<Scenario::Load>(step.command);
        const bool afterUnload = i > 0 && std::holds_alternative<Scenario::Unload>(steps[i - 1].command);
        if (isLoad && afterUnload) {
            if (++cycles == 1) memoryAfterFirst = Platform::residentBytes();
            cyclesEndLine = step.line;
        } else if (!std::holds_alternative<Scenario::Unload>(step.command)) {
            endCycles();
        }
        if (player.refused()) break;
    }
    endCycles();
    stepLine = 0;
    watchdog.begin(0);
    loader.unload();
    settings.save();
    game.settle();
    watchdog.end();
    return kSuccess;
}

}  // namespace Velmora::Sim::Check
