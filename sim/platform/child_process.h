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
    std::string errorOutput;    // its standard error, its first `errorOutputLimit` bytes
    std::size_t errorBytesDropped = 0;  // what it wrote to standard error beyond them
};

// Runs `program` with `arguments` (those after the program's own name) and
// waits until it ends. It inherits the environment and the working folder;
// its standard input reads nothing, its standard output is discarded, its
// standard error is collected. After `timeout` (zero: no limit) it is killed
// and `timedOut` set. Never throws; memory stays within `errorOutputLimit`
// whatever the child writes.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout, std::size_t errorOutputLimit);

}  // namespace Velmora::Sim::Platform
