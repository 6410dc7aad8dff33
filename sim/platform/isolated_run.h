#pragma once

// Running a piece of work in a copy of this process, so that whatever it does
// (a library it loads that crashes the system's loader or itself, one that
// ends the process) ends that copy, not the program: what `info` does with the
// libraries it describes. isolated_run_posix.cpp forks; Windows, which cannot,
// starts the program again with the same command line (isolated_run_win32.cpp):
// there the copy runs `work` as the started program reaches the same call,
// so the program must come to it from its arguments alone, and call it once.
//
// Threads: call it while this process runs one thread: the copy holds only
// the thread that called.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Velmora::Sim::Platform {

// What the work hands back when it returns.
struct IsolatedResult {
    int status = 0;
    std::string out;
    std::string err;
};

// How the work ended.
struct IsolatedOutcome {
    std::optional<IsolatedResult> result;  // it returned this
    std::string lastNote;                  // the last note it gave before it ended
    // Without a result, how its process ended: "SIGSEGV (Segmentation fault)",
    // "access violation (exception 0xC0000005)", "exit status 0" (the only
    // kind that starts so); or why it could not be run at all.
    std::string ending;
};

// Tells the program where the work is, as it goes: the last note given before
// a crash says where it crashed.
using Note = std::function<void(std::string_view)>;

// Runs `work` in a copy of this process and waits for it (for the copy's
// end, not for the pipe it reports through, which a process the work started
// may hold open). The copy starts with the fault signals' default actions (a
// fault ends it with that signal, whatever handler the program had) and no
// core file; on Windows, an exception nothing handles ends it with its code,
// without an error report or a debugger. Output the work writes
// to the streams directly goes where this process's goes. Never throws.
IsolatedOutcome runIsolated(const std::function<IsolatedResult(const Note&)>& work);

}  // namespace Velmora::Sim::Platform
