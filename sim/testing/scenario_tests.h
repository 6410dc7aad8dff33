#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim {

struct ScenarioTestOptions {
    std::vector<std::string> paths;        // scenarios, and folders to look for *.scenario under
    std::vector<std::string> pluginPaths;  // as given; none: play's default, Quellix.so beside the program
    unsigned jobs = 1;                     // scenarios played at once
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};  // per scenario; zero: none
};

// velmora-sim test: plays each scenario named, and every *.scenario under each
// folder named (its subfolders too, but not a NAME.files folder), as `play`
// with the plug-ins given, each in a process of its own, in a fresh temporary
// working folder into which the NAME.files folder beside the scenario, if
// there is one, is copied first (copyScenarioFiles: links resolved inside it,
// anything else refused). The folder is removed afterwards.
//
// Prints one line a scenario, in the order named (and by name within a
// folder), as soon as it and those before it are done: "ok NAME (12 ms)", or
// "FAIL NAME" followed by what the scenario's play wrote on standard error
// (its FILE:LINE: lines; a scenario that cannot be read fails with its
// reason), control characters shown escaped. A folder without scenarios fails
// too. Then "N passed, N failed". A scenario passes only when its play exited
// with 0 and printed the end marker it was given, which it prints once it has
// played the whole scenario. A scenario still playing after `timeout` is
// stopped, with whatever its play started, and fails. Returns the exit
// status: 0 when none failed, else 1. SIGINT, SIGTERM or SIGHUP end every play
// and remove every folder; the status is then 128 + the signal's number. The
// program's own trouble goes to `err`.
int runScenarioTests(const ScenarioTestOptions& options, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
