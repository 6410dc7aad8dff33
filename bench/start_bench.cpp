// How long velmora-sim takes to start and end, beside an empty C++ program
// (its floor), run the same way: each run a new process, its output to
// /dev/null. Each benchmark is 20 single runs; their median is the figure.
// Measured, never asserted.
//   build/bench/start_bench --benchmark_enable_random_interleaving=true
// bench/start_time runs it, and callgrind on the same commands.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program to its end; false when it could not be run or failed.
bool runOnce(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startAndEnd(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        if (!runOnce(argv)) state.SkipWithError(("cannot run " + argv[0]).c_str());
    }
}

// A scenario with a match and no frame: what `play` costs when it draws nothing.
std::string noFrameScenario() {
    const auto path = std::filesystem::temp_directory_path() / "quellix-start-bench.scenario";
    std::ofstream(path) << "mode online\nmain-menu\nmatch-start\ncountdown\nwait 1\nmatch-end\n";
    return path.string();
}

std::string workdir() {
    const auto path = std::filesystem::temp_directory_path() / "quellix-start-bench";
    std::filesystem::create_directories(path);
    return path.string();
}

void configure(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const std::vector<std::string> kEmpty{EMPTY_PROGRAM};
const std::vector<std::string> kVersion{VELMORA_SIM, "--version"};
const std::vector<std::string> kInfo{VELMORA_SIM, "info", QUELLIX_PLUGIN_PATH};
const std::vector<std::string> kPlay{VELMORA_SIM, "play", noFrameScenario(), "--workdir", workdir()};

BENCHMARK_CAPTURE(startAndEnd, Floor_EmptyCxxProgram, kEmpty)->Apply(configure);
BENCHMARK_CAPTURE(startAndEnd, VelmoraSim_Version, kVersion)->Apply(configure);
BENCHMARK_CAPTURE(startAndEnd, VelmoraSim_InfoQuellix, kInfo)->Apply(configure);
BENCHMARK_CAPTURE(startAndEnd, VelmoraSim_PlayNoFrame, kPlay)->Apply(configure);

}  // namespace
