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
        fs::recursive_directory_iterator entry(path, error);
        for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            const fs::path& at = entry->path();
            std::error_code kindError;
            if (entry->is_directory(kindError)) {
                // A scenario's files are its own, not scenarios.
                if (at.extension() == ".files") entry.disable_recursion_pending();
            } else if (at.extension() == ".scenario") {
                found.push_back(at.string());
            }
        }
        if (error) problem = "velmora-sim: cannot look through " + path + ": " + error.message();
        std::sort(found.begin(), found.end());
        for (std::string& name : found) scenarios.push_back({std::move(name), {}});
        if (!problem.empty()) {
            scenarios.push_back({path, problem});
        } else if (found.empty()) {
            scenarios.push_back({path, "velmora-sim: no *.scenario under " + path});
        }
    }
    return scenarios;
}

// A new folder of this process's own under the system's temporary folder.
std::optional<fs::path> newTemporaryFolder(std::string& problem) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        problem = "no temporary folder: " + error.message();
        return std::nullopt;
    }
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "velmora-test-%016llx", static_cast<unsigned long long>(random()));
        const fs::path folder = base / name;
        if (fs::create_directory(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
            return folder;
        }
        if (error) break;
    }
    problem = "cannot make a temporary folder in " + base.string() + (error ? ": " + error.message() : "");
    return std::nullopt;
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
    Runner(const ScenarioTestOptions& options, std::string program)
        : options_(options), program_(std::move(program)) {}

    Outcome play(const Scenario& scenario) const {
        Outcome outcome;
        if (!scenario.problem.empty()) {
            outcome.lines.push_back(scenario.problem);
            return outcome;
        }
        std::string problem;
        const std::optional<fs::path> folder = newTemporaryFolder(problem);
        if (!folder) {
            outcome.lines.push_back("velmora-sim: " + problem);
            return outcome;
        }
        const Clock::time_point start = Clock::now();
        if (copyFiles(scenario.name, *folder, problem)) {
            std::vector<std::string> arguments{"play", scenario.name};
            for (const std::string& plugin : options_.pluginPaths) {
                arguments.push_back("--plugin");
                arguments.push_back(plugin);
            }
            arguments.push_back("--workdir");
            arguments.push_back(folder->string());
            const Platform::ChildOutcome child =
                Platform::runChild(program_, arguments, options_.timeout, kMostErrorOutput);
            judge(child, outcome);
        } else {
            outcome.lines.push_back("velmora-sim: " + problem);
        }
        outcome.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        return outcome;
    }

private:
    // NAME.files beside the scenario, copied into `folder` (links as links).
    static bool copyFiles(const std::string& scenario, const fs::path& folder, std::string& problem) {
        const fs::path path(scenario);
        const fs::path files = path.parent_path() / (path.stem().string() + ".files");
        std::error_code error;
        if (!fs::is_directory(files, error)) return true;
        fs::copy(files, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error) problem = "cannot copy " + files.string() + ": " + error.message();
        return !error;
    }

    void judge(const Platform::ChildOutcome& child, Outcome& outcome) const {
        if (!child.startProblem.empty()) {
            outcome.lines.push_back("velmora-sim: " + child.startProblem);
            return;
        }
        outcome.passed = child.exited && child.status == 0;
        if (outcome.passed) return;
        std::string_view shown = child.errorOutput;
        std::size_t dropped = child.errorBytesDropped;
        if (dropped > 0) {
            // The cut falls between characters: the bytes of one it split go with the rest.
            const std::size_t split = splitCharacterAtEnd(shown);
            shown.remove_suffix(split);
            dropped += split;
        }
        outcome.lines = linesOf(std::string(shown));
        if (dropped > 0) {
            outcome.lines.push_back("velmora-sim: " + std::to_string(dropped) + " more bytes of its messages not shown");
        }
        if (child.timedOut) {
            outcome.lines.push_back(fmt::format("velmora-sim: still playing after {:g} s: stopped",
                                                static_cast<double>(options_.timeout.count()) / 1000.0));
        } else if (!child.exited) {
            outcome.lines.push_back("velmora-sim: its play ended by " + child.endedBy);
        } else if (outcome.lines.empty()) {
            outcome.lines.push_back("velmora-sim: its play ended with status " + std::to_string(child.status));
        }
    }

    const ScenarioTestOptions& options_;
    std::string program_;
};

}  // namespace

int runScenarioTests(const ScenarioTestOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<Scenario> scenarios = scenariosOf(options.paths);
    const std::string program = Platform::runningProgramPath();
    if (program.empty()) {
        err << "velmora-sim: cannot tell where velmora-sim is, to play the scenarios with\n";
        return 1;
    }
    const Runner runner(options, program);

    // Workers take the scenarios in order; the report follows that order.
    std::vector<std::optional<Outcome>> outcomes(scenarios.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < scenarios.size(); i = next++) {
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
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return outcomes[i].has_value(); });
        const Outcome& outcome = *outcomes[i];
        if (outcome.passed) {
            ++passed;
            out << "ok " << scenarios[i].name << " (" << outcome.milliseconds << " ms)\n";
        } else {
            out << "FAIL " << scenarios[i].name << '\n';
            for (const std::string& line : outcome.lines) out << line << '\n';
        }
        out.flush();
    }
    out << passed << " passed, " << scenarios.size() - passed << " failed\n";
    out.flush();
    return passed == scenarios.size() ? 0 : 1;
}

}  // namespace Velmora::Sim
