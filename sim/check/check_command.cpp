/*
 * Parses the `check` command line and runs one of three modes: the child's side, one replay of a
 * saved scenario, or the timed search. The search asks a child once what the plug-ins offer. It
 * then starts worker threads that each take the next run number from a shared atomic, derive that
 * run's seed, draw a sequence and play it in a child through ChildRunner. A fault counts only if
 * the same lines show it again; the first fault of each kind and plug-in is then shrunk and
 * written as a scenario. The counters, the reported set and all stream output are shared under one
 * mutex, and run prints totals only after every worker has passed the deadline.
 */
#include "sim/check/check_command.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "sim/check/check_child.h"
#include "sim/check/child_run.h"
#include "sim/check/fault_report.h"
#include "sim/check/sequence_generator.h"
#include "sim/check/shrinker.h"
#include "sim/command_line.h"
#include "sim/platform/child_process.h"

namespace Velmora::Sim::Check {
namespace {

using Clock = std::chrono::steady_clock;

// Everything the command line can set, with the defaults a plain `check` uses; jobs 0 means one
// worker per hardware thread, and an unset seed means a random one.
struct CheckArguments {
    std::vector<std::string> plugins;
    double seconds = 60.0;
    std::optional<std::uint64_t> seed;
    std::string out = "check-failures";
    unsigned jobs = 0;
    double hangSeconds = 10.0;
    double slowMilliseconds = 500.0;
    std::size_t steps = 100;
    std::string replay;
    // The child's side.
    bool child = false;
    bool discover = false;
    std::string scenario;
    std::string workdir;
};

// Succeeds only when from_chars reads the whole text and the value lies in [low, high]; "12x", an
// empty text, or "0" for --jobs all fail.
template <class Number>
bool readNumber(const std::string& text, Number& value, Number low, Number high) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= low && value <= high;
}

// Empty when the command line reads, else what is wrong with it.
std::string readArguments(const std::vector<std::string>& args, CheckArguments& arguments) {
    // Starts at 1 because args[0] is the word "check".
    for (std::size_t i = 1; i < args.size(); ++i) {
        CommandArgument argument = splitCommandArgument(args[i]);
        const std::string& arg = argument.name;
        // These two flags take no value; whether they agree is checked only after the loop, so
        // their position among the other words does not matter.
        if (arg == "--child" || arg == "--discover") {
            (arg == "--child" ? arguments.child : arguments.discover) = true;
            continue;
        }
        static const std::set<std::string> kValued = {"--plugin", "--seconds", "--seed", "--out", "-j", "--jobs",
                                                      "--hang-seconds", "--slow-ms", "--steps", "--replay",
                                                      "--workdir"};
        // A word outside kValued is either an unknown option or, only once --child has been read,
        // the scenario path; a scenario given before --child, or a second one, is refused. A lone
        // "-" counts as a path.
        if (kValued.count(arg) == 0) {
            if (arg.starts_with("-") && arg != "-") return "unknown option " + args[i];
            if (!arguments.child || !arguments.scenario.empty()) return "check takes no " + args[i];
            arguments.scenario = args[i];
            continue;
        }
        // Any problem with the option's value ends parsing with that message.
        if (std::string problem = takeOptionValue(args, i, argument); !problem.empty()) return problem;
        const std::string& value = argument.value;
        if (arg == "--plugin") {
            arguments.plugins.push_back(value);
        } else if (arg == "--seconds") {
            if (!readNumber(value, arguments.seconds, 0.001, 1e6)) return "--seconds needs seconds, from 0.001 to 1000000";
        } else if (arg == "--seed") {
            std::uint64_t seed = 0;
            // The full 64-bit range is accepted, so any seed an earlier search printed can be
            // given back.
            if (!readNumber<std::uint64_t>(value, seed, 0, UINT64_MAX)) return "--seed needs a whole number";
            arguments.seed = seed;
        } else if (arg == "--out") {
            arguments.out = value;
        } else if (arg == "-j" || arg == "--jobs") {
            if (!readNumber(value, arguments.jobs, 1u, 1024u)) return "-j needs a number of runs at once, from 1 to 1024";
        } else if (arg == "--hang-seconds") {
            if (!readNumber(value, arguments.hangSeconds, 0.05, 1e5)) return "--hang-seconds needs seconds, from 0.05 to 100000";
        } else if (arg == "--slow-ms") {
            if (!readNumber(value, arguments.slowMilliseconds, 1.0, 1e8)) return "--slow-ms needs milliseconds, from 1";
        } else if (arg == "--steps") {
            if (!readNumber<std::size_t>(value, arguments.steps, 1, 100000)) return "--steps needs a number from 1 to 100000";
        } else if (arg == "--replay") {
            arguments.replay = value;
        } else {
            // --workdir is the only name in kValued that is left at this point.
            arguments.workdir = value;
        }
    }
    if (arguments.child) {
        if (arguments.workdir.empty()) return "check --child needs --workdir";
        // The child needs exactly one of a scenario and --discover: the comparison is true both
        // when neither is given and when both are.
        if (arguments.discover == !arguments.scenario.empty()) return "check --child needs a scenario or --discover";
    }
    return {};
}

// Reads a replay file as lines and drops a trailing carriage return, so a file saved with CRLF
// endings plays the same; an unopenable path and a directory are both refused.
std::vector<std::string> readLines(const std::string& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file || std::filesystem::is_directory(path)) {
        problem = "cannot read " + path;
        return {};
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string faultLine(const Fault& fault) {
    return "FAULT " + fault.kind + ' ' + fault.plugin + ": " + fault.summary;
}

// check --replay FILE: plays it once; 1 when the kind its first line names shows again.
int replay(const CheckArguments& arguments, const ChildRunner& runner, std::ostream& out, std::ostream& err) {
    std::string problem;
    const std::vector<std::string> lines = readLines(arguments.replay, problem);
    if (!problem.empty()) {
        err << "velmora-sim: " << problem << '\n';
        return kUsage;
    }
    // Only a first line written by faultComment names a kind; for any other file, or an empty one,
    // kind is empty and any fault counts.
    const std::optional<std::string> kind = lines.empty() ? std::nullopt : kindOfComment(lines.front());
    const ChildRunOutcome outcome = runner.play(lines);
    if (!outcome.problem.empty()) {
        err << "velmora-sim: " << outcome.problem << '\n';
        return kFailure;
    }
    // With a kind named, a different fault is not a failure: it is shown beside the "no fault
    // shown" line and the status stays success.
    if (outcome.fault && (!kind || outcome.fault->kind == *kind)) {
        out << faultLine(*outcome.fault) << '\n';
        return kFailure;
    }
    out << "no " << (kind ? *kind + " " : std::string()) << "fault shown"
        << (outcome.fault ? " (another showed: " + faultLine(*outcome.fault) + ")" : std::string()) << '\n';
    return kSuccess;
}

// The state of one timed search, shared by its worker threads: the two atomics need no lock, and
// everything else below mutex_ is read and written only while holding it.
class Checker {
public:
    Checker(const CheckArguments& arguments, const ChildRunner& runner, std::uint64_t seed, std::ostream& out,
            std::ostream& err, bool terminal)
        : arguments_(arguments), runner_(runner), seed_(seed), out_(out), err_(err), terminal_(terminal) {}

    int run() {
        const Clock::time_point start = Clock::now();
        // The deadline is fixed before discovery, so a slow discovery shortens the time left for
        // runs.
        deadline_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(arguments_.seconds));
        ChildRunOutcome looked;
        // discover fills `looked` with any problem or fault of its own.
        surface_ = runner_.discover(looked);
        if (!looked.problem.empty()) {
            err_ << "velmora-sim: cannot look at the plug-ins: " << looked.problem << '\n';
            return kFailure;
        }
        if (looked.fault) {
            // Loading them is enough: the empty sequence shows it.
            handle(*looked.fault, {}, 0);
        } else {
            // hardware_concurrency may return 0, hence the max with 1.
            const unsigned jobs = arguments_.jobs > 0 ? arguments_.jobs : std::max(1u, std::thread::hardware_concurrency());
            std::vector<std::jthread> workers;
            for (unsigned i = 0; i < jobs; ++i) workers.emplace_back([this] { work(); });
            if (terminal_) {
                std::unique_lock lock(mutex_);
                // Redraws the progress line every 500 ms until every worker has counted itself
                // idle. Without a terminal this loop is skipped, and the jthreads join when
                // `workers` goes out of scope at the end of the block.
                while (!done_.wait_for(lock, std::chrono::milliseconds(500), [&] { return idle_ == jobs; })) {
                    // Clamped at 0 because workers finish the run they are in after the deadline
                    // has passed.
                    const auto left = std::max<long long>(
                        0, std::chrono::duration_cast<std::chrono::seconds>(deadline_ - Clock::now()).count());
                    // "\r" returns to the start of the line and "\033[K" clears the rest of it, so
                    // each redraw overwrites the one before.
                    out_ << fmt::format("\rruns {}, steps {}, faults {}, {} s left\033[K", passed_ + failed_,
                                        steps_.load(), failed_, left);
                    out_.flush();
                }
                out_ << "\r\033[K";
            }
        }
        // Reached after the workers have joined, or when none were started, so the counts are
        // final.
        const std::lock_guard lock(mutex_);
        out_ << passed_ << " passed, " << failed_ << " failed\n";
        out_.flush();
        // A run the checker itself could not carry out fails the command even when no fault
        // showed, which matches status 1 in the header.
        return failed_ > 0 || troubled_ ? kFailure : kSuccess;
    }

private:
    // Loops until the deadline; a run already started is finished, so the search can last up to
    // one run per worker past its seconds.
    void work() {
        while (Clock::now() < deadline_) {
            // The atomic increment gives each run its own number, so every run's seed can be
            // recomputed from the printed seed, whatever order the runs finish in.
            const std::uint64_t run = nextRun_++;
            const std::uint64_t seed = runSeed(seed_, run);
            const std::vector<std::string> lines = drawSequence(surface_, seed, arguments_.steps);
            const ChildRunOutcome outcome = runner_.play(lines);
            // Counts the drawn lines of every run, including runs that hit a problem; a cycles
            // block makes a run longer than --steps.
            steps_ += lines.size();
            if (!outcome.problem.empty()) {
                const std::lock_guard lock(mutex_);
                troubled_ = true;
                clearProgress();
                err_ << "velmora-sim: run " << run << " (seed " << seed << "): " << outcome.problem << '\n';
                // A run that hits a problem counts as neither passed nor failed.
                continue;
            }
            if (!outcome.fault) {
                const std::lock_guard lock(mutex_);
                ++passed_;
                continue;
            }
            handle(*outcome.fault, lines, seed);
        }
        // idle_ changes and the notify happens under the lock, so the wait predicate in run cannot
        // miss the last worker.
        const std::lock_guard lock(mutex_);
        ++idle_;
        done_.notify_all();
    }

    // Plays the lines in a fresh child and matches on kind alone, not on plug-in or summary.
    bool shows(const std::vector<std::string>& lines, const std::string& kind) const {
        const ChildRunOutcome again = runner_.play(lines);
        return again.fault && again.fault->kind == kind;
    }

    // A fault counts only when a fresh child shows it again; each kind of
    // each plug-in is shrunk and written once, the runs that show it again
    // count as failed.
    void handle(const Fault& fault, const std::vector<std::string>& lines, std::uint64_t seed) {
        // A fault that does not show again counts as a pass and is not reported.
        if (!shows(lines, fault.kind)) {
            const std::lock_guard lock(mutex_);
            ++passed_;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ++failed_;
            // The key joins kind and plug-in with a newline. It is inserted before shrinking, so a
            // second worker that meets the same pair only counts it as failed and does not shrink
            // or write it again.
            if (!reported_.insert(fault.kind + '\n' + fault.plugin).second) return;
        }
        // A hang costs its limit a try, a slow step its time, a memory fault its cycles: fewer tries for those.
        const std::size_t mostTries = fault.kind == "hang" ? 25 : fault.kind == "slow" ? 60 : fault.kind == "memory" ? 100 : 300;
        // A fault seen during discovery arrives here with no lines and seed 0 and is written with
        // that seed.
        const ShrinkResult shrunk = shrink(
            lines, fault.line, [&](const std::vector<std::string>& candidate) { return shows(candidate, fault.kind); },
            mostTries);
        std::string problem;
        // Called outside the lock, since shrinking has already taken many child runs; only the
        // printing below holds it.
        const std::string path = writeFaultScenario(arguments_.out, fault, seed, shrunk.lines, problem);
        const std::lock_guard lock(mutex_);
        clearProgress();
        // When the file cannot be written, the fault is still printed and the search is marked as
        // troubled.
        if (path.empty()) {
            troubled_ = true;
            err_ << "velmora-sim: " << problem << '\n';
            out_ << faultLine(fault) << '\n';
        } else {
            out_ << faultLine(fault) << " -> " << path << " (" << shrunk.lines.size() << " steps)\n";
        }
        out_.flush();
    }

    // Erases the progress line before other output so the two do not run together; callers already
    // hold mutex_.
    void clearProgress() {
        if (terminal_) out_ << "\r\033[K";
    }

    const CheckArguments& arguments_;
    const ChildRunner& runner_;
    const std::uint64_t seed_;
    std::ostream& out_;
    std::ostream& err_;
    const bool terminal_;
    // Written once by run before any worker starts, and only read after that.
    PluginSurface surface_;
    Clock::time_point deadline_;
    std::atomic<std::uint64_t> nextRun_{0};
    std::atomic<std::uint64_t> steps_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    // The number of workers past the deadline; run stops waiting when it equals jobs.
    unsigned idle_ = 0;
    std::uint64_t passed_ = 0;
    std::uint64_t failed_ = 0;
    bool troubled_ = false;
    // Keys of kind and plug-in already shrunk and written.
    std::set<std::string> reported_;
};

}  // namespace

int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
    CheckArguments arguments;
    if (const std::string problem = readArguments(args, arguments); !problem.empty()) return usage(err, problem);
    if (const std::string problem = samePluginNames(arguments.plugins); !problem.empty()) return usage(err, problem);
    // Absolute paths are what ChildOptions expects, and what is passed to every child.
    const std::vector<std::string> plugins = absolutePluginPaths(arguments.plugins);

    // A child is started with `check --child ...`, so its options come through this same parser.
    if (arguments.child) {
        ChildOptions options{arguments.scenario, plugins, arguments.workdir, arguments.hangSeconds,
                             arguments.slowMilliseconds, arguments.discover};
        return runChild(options, err);
    }
    // The checker runs copies of the running program as its children.
    const std::string program = Platform::runningProgramPath();
    if (program.empty()) {
        err << "velmora-sim: cannot tell where velmora-sim is, to run the checks with\n";
        return kFailure;
    }
    const ChildRunner runner(program, plugins, arguments.hangSeconds, arguments.slowMilliseconds);
    // A replay needs no seed and no discovery.
    if (!arguments.replay.empty()) return replay(arguments, runner, out, err);

    const std::uint64_t seed =
        arguments.seed ? *arguments.seed : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    // Printed before any run starts, so the search can be repeated with --seed.
    out << "seed " << seed << '\n';
    out.flush();
    Checker checker(arguments, runner, seed, out, err, terminal);
    return checker.run();
}

}  // namespace Velmora::Sim::Check
