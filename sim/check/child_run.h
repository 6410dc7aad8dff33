#pragma once

// Plays one sequence in a child process (`velmora-sim check --child`), in a
// fresh folder of its own with a fresh working folder inside, and tells what
// fault, if any, it showed: the parent's half of check_child.h.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/check/sequence_generator.h"

namespace Velmora::Sim::Check {

// The kinds of fault, in the order one is preferred when a run shows several.
inline const std::vector<std::string>& faultKinds() {
    static const std::vector<std::string> kinds = {"crash",      "hang",      "exception", "outside-write",
                                                   "gui-stack",  "slow",      "memory"};
    return kinds;
}

struct Fault {
    std::string kind;     // one of faultKinds()
    std::string plugin;   // whose, when it can be told
    std::string summary;  // what happened, one line
    int line = 0;         // the line of the sequence it showed at; 0 when not known
};

struct ChildRunOutcome {
    std::optional<Fault> fault;
    std::string problem;  // the checker's own trouble (the child could not start, the sequence did not parse)
};

class ChildRunner {
public:
    ChildRunner(std::string program, std::vector<std::string> plugins, double hangSeconds, double slowMilliseconds);

    // Plays `lines` as a scenario.
    ChildRunOutcome play(const std::vector<std::string>& lines) const;
    // What the plug-ins offer to draw from; a fault they show while loading or
    // being looked at is `fault`.
    PluginSurface discover(ChildRunOutcome& outcome) const;

private:
    ChildRunOutcome runIn(const std::vector<std::string>& lines, bool discover, std::string* errorOutput) const;

    std::string program_;
    std::vector<std::string> plugins_;
    double hangSeconds_;
    double slowMilliseconds_;
};

}  // namespace Velmora::Sim::Check
