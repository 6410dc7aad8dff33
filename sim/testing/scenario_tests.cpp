#include "sim/testing/scenario_tests.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "sim/platform/child_process.h"
#include "sim/platform/stop_signals.h"
#include "sim/testing/private_folder.h"
#include "sim/testing/scenario_files_copy.h"

namespace Velmora::Sim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What a scenario's play may write on standard error that the report shows.
constexpr std::size_t kMostErrorOutput = 64u << 10;

// How many bytes at the end of `text` begin a UTF-8 character that they do not finish.
std::size_t splitCharacterAtEnd(std::string_view text) {
    std::size_t continuation = 0;
    while (continuation < 3 && continuation < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - continuation]) & 0xC0) == 0x80) {
        ++continuation;
    }
    if (continuation == text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - continuation]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuation + 1 ? continuation + 1 : 0;
}

struct Scenario {
    std::string name;     // as the report and the scenario's own messages name it
    std::string problem;  // set: it fails with this line before anything plays
};

struct Outcome {
    bool passed = false;
    long long milliseconds = 0;
    std::vector<std::string> lines;  // why it failed
};

// The scenarios named, folders looked through, in the order given.
std::vector<Scenario> scenariosOf(const std::vector<std::string>& paths) {
    std::vector<Scenario> scenarios;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            scenarios.push_back({path, {}});  // play tells what it cannot read
            continue;
        }
        std::vector<std::string> found;
        std::string problem;
        // Names found under a folder given with slashes keep to slashes (Windows' own
        // separator would follow it otherwise: "C:/work/scenarios\nested\a.scenario").
        const bool slashes = path.find('\\') == std::string::npos;
        fs::recursive_directory_iterator entry(path, error);
        for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            const fs::path& at = entry->path();
            std::error_code kindError;
            if (entry->is_directory(kindError)) {
                // A scenario's files are its own, not scenarios.
                if (at.extension() == ".files") entry.disable_recursion_pending();
            } else if (at.extension() == ".scenario") {
                found.push_back(slashes ? at.generic_string() : at.string());
            }
        }
        if (error) problem = "velmora-sim: cannot look through " + shownName(path) + ": " + error.message();
        std::sort(found.begin(), found.end());
        for (std::string& name : found) scenarios.push_back({std::move(name), {}});
        if (!problem.empty()) {
            scenarios.push_back({path, problem});
        } else if (found.empty()) {
            scenarios.push_back({path, "velmora-sim: no *.scenario under " + shownName(path)});
        }
    }
    return scenarios;
}

// What a play prints last, on its standard output, when it has played its
// scenario to the end: a text it cannot guess, so that a plug-in that ends
// the play early (exit(0)) cannot pass for a whole play.
std::string newEndMarker() {
    std::random_device seed;
    char marker[48];
    std::snprintf(marker, sizeof marker, "velmora-sim end %08x%08x%08x", seed(), seed(), seed());
    return marker;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class Runner {
public:
    Runner(const ScenarioTestOptions& options, std::string program, const Platform::StopSignals& stopSignals)
        : options_(options), program_(std::move(program)), stopSignals_(stopSignals) {}

    Outcome play(const Scenario& scenario) const {
        Outcome outcome;
        if (!scenario.problem.empty()) {
            outcome.lines.push_back(scenario.problem);
            return outcome;
        }
        std::string problem;
        const std::optional<fs::path> folder = newPrivateFolder("velmora-test", problem);
        if (!folder) {
            outcome.lines.push_back("velmora-sim: " + problem);
            return outcome;
        }
        const Clock::time_point start = Clock::now();
        if (const std::string copyProblem = copyFiles(scenario.name, *folder); copyProblem.empty()) {
            Platform::ChildRun run;
            run.program = program_;
            run.arguments = {"play", scenario.name};
            for (const std::string& plugin : options_.pluginPaths) {
                run.arguments.push_back("--plugin");
                run.arguments.push_back(plugin);
            }
            run.arguments.push_back("--workdir");
            run.arguments.push_back(folder->string());
            run.outputMarker = newEndMarker();
            run.arguments.push_back("--end-marker");
            run.arguments.push_back(run.outputMarker);
            run.timeout = options_.timeout;
            run.errorOutputLimit = kMostErrorOutput;
            run.stopRequested = [this] { return stopSignals_.requested(); };
            judge(scenario, Platform::runChild(run), outcome);
        } else {
            outcome.lines.push_back("velmora-sim: " + copyProblem);
        }
        outcome.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        return outcome;
    }

private:
    // NAME.files beside the scenario, copied into `folder` (copyScenarioFiles).
    static std::string copyFiles(const std::string& scenario, const fs::path& folder) {
        const fs::path path(scenario);
        return copyScenarioFiles(path.parent_path() / (path.stem().string() + ".files"), folder);
    }

    void judge(const Scenario& scenario, const Platform::ChildOutcome& child, Outcome& outcome) const {
        if (!child.startProblem.empty()) {
            outcome.lines.push_back("velmora-sim: " + child.startProblem);
            return;
        }
        outcome.passed = child.exited && child.status == 0 && child.markerSeen && !child.stopped;
        if (outcome.passed) return;
        std::string_view shown = child.errorOutput;
        std::size_t dropped = child.errorBytesDropped;
        if (dropped > 0) {
            // The cut falls between characters: the bytes of one it split go with the rest.
            const std::size_t split = splitCharacterAtEnd(shown);
            shown.remove_suffix(split);
            dropped += split;
        }
        // The play names its scenario as it was given; the report shows it as it shows names.
        for (const std::string& line : linesOf(replaced(std::string(shown), scenario.name, shownName(scenario.name)))) {
            outcome.lines.push_back(shownName(line));
        }
        if (dropped > 0) {
            outcome.lines.push_back("velmora-sim: " + std::to_string(dropped) + " more bytes of its messages not shown");
        }
        if (child.stopped) {
            outcome.lines.push_back("velmora-sim: stopped by " + stopSignals_.name());
        } else if (child.timedOut) {
            outcome.lines.push_back(fmt::format("velmora-sim: still playing after {:g} s: stopped",
                                                static_cast<double>(options_.timeout.count()) / 1000.0));
        } else if (!child.exited) {
            outcome.lines.push_back("velmora-sim: its play ended by " + child.endedBy);
        } else if (child.status == 0) {
            outcome.lines.push_back("velmora-sim: its play ended with status 0 before the end of the scenario");
        } else if (outcome.lines.empty()) {
            outcome.lines.push_back("velmora-sim: its play ended with status " + std::to_string(child.status));
        }
    }

    const ScenarioTestOptions& options_;
    std::string program_;
    const Platform::StopSignals& stopSignals_;
};

}  // namespace

int runScenarioTests(const ScenarioTestOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<Scenario> scenarios = scenariosOf(options.paths);
    const std::string program = Platform::runningProgramPath();
    if (program.empty()) {
        err << "velmora-sim: cannot tell where velmora-sim is, to play the scenarios with\n";
        return 1;
    }
    // Until every play has ended and its folder is gone, a request to stop
    // ends the plays rather than this program.
    const Platform::StopSignals stopSignals;
    const Runner runner(options, program, stopSignals);

    // Workers take the scenarios in order; the report follows that order.
    std::vector<std::optional<Outcome>> outcomes(scenarios.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < scenarios.size() && !stopSignals.requested(); i = next++) {
            Outcome outcome = runner.play(scenarios[i]);
            const std::lock_guard lock(mutex);
            outcomes[i] = std::move(outcome);
            done.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    const std::size_t jobs = std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(scenarios.size(), 1));
    for (std::size_t i = 0; i < jobs; ++i) workers.emplace_back(work);

    std::size_t passed = 0;
    std::size_t reported = 0;
    for (; reported < scenarios.size(); ++reported) {
        std::unique_lock lock(mutex);
        // Signals wake nobody: a stop is looked for a few times a second.
        while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return outcomes[reported].has_value(); })) {
            if (stopSignals.requested()) break;
        }
        if (!outcomes[reported] || stopSignals.requested()) break;
        const Outcome& outcome = *outcomes[reported];
        const std::string name = shownName(scenarios[reported].name);
        if (outcome.passed) {
            ++passed;
            out << "ok " << name << " (" << outcome.milliseconds << " ms)\n";
        } else {
            out << "FAIL " << name << '\n';
            for (const std::string& line : outcome.lines) out << line << '\n';
        }
        out.flush();
    }
    // Each worker ends its play and removes its folder before it ends.
    workers.clear();
    if (stopSignals.requested()) {
        out << passed << " passed, " << reported - passed << " failed, " << scenarios.size() - reported
            << " not played to the end\n";
        out.flush();
        err << "velmora-sim: stopped by " << stopSignals.name() << ": every play ended, every temporary folder removed\n";
        return stopSignals.exitStatus();
    }
    out << passed << " passed, " << scenarios.size() - passed << " failed\n";
    out.flush();
    return passed == scenarios.size() ? 0 : 1;
}

}  // namespace Velmora::Sim
