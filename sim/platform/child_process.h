#pragma once

// Starting another program and waiting for it: what `velmora-sim test` needs
// to run each scenario in a process of its own (plug-ins keep process-wide
// state, so no two scenarios may share one). One file per system implements
// it: child_process_posix.cpp here; a system without one builds no `test`.
//
// Threads: both calls may be made from several threads at once; a child
// started on one thread inherits nothing that another thread opened.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Sim::Platform {

// The file of the program running now, for starting it again; empty when the
// system cannot tell.
std::string runningProgramPath();

// How a child ended.
struct ChildOutcome {
    std::string startProblem;   // not empty: it could not be started, and why (nothing else holds)
    bool exited = false;        // it ended by itself, with `status`
    int status = -1;
    std::string endedBy;        // otherwise how it ended: "signal 11 (Segmentation fault)"
    bool timedOut = false;      // it was ended because `timeout` had passed
    bool stopped = false;       // it was ended because `stopRequested` said so
    std::string errorOutput;    // its standard error, its first `errorOutputLimit` bytes
    std::size_t errorBytesDropped = 0;  // what it wrote to standard error beyond them
    bool markerSeen = false;    // its standard output held `outputMarker`
};

struct ChildRun {
    std::string program;
    std::vector<std::string> arguments;      // those after the program's own name
    std::chrono::milliseconds timeout{0};    // zero: no limit
    std::size_t errorOutputLimit = 0;
    std::string outputMarker;                // looked for in its standard output, which is otherwise dropped
    std::function<bool()> stopRequested;     // asked a few times a second; true: end it now
};

// Runs `run.program` and waits until it ends: until the child itself ends, not
// until its streams close, which a helper it started may hold open for ever.
// It inherits the environment and the working folder; its standard input
// reads nothing; its standard output is read only for the marker. The child
// and whatever it starts are kept together (a process group; a job object on
// Windows) and all of them are killed when it ends, when `timeout` passes
// (`timedOut`) or when `stopRequested` returns true (`stopped`). Never throws;
// memory stays within `errorOutputLimit` whatever the child writes.
ChildOutcome runChild(const ChildRun& run);

}  // namespace Velmora::Sim::Platform
