#pragma once

// The child's side of `velmora-sim check`: one process plays one drawn
// sequence (or looks at what the plug-ins offer to draw from) and tells its
// parent, on standard error, what went wrong in a form the parent reads back.
// The parent starts it as `velmora-sim check --child ...` (check_command.cpp);
// nothing here is meant for a person.
//
// Lines written (each one line, texts as quoted_text.h writes them):
//   check-fault KIND LINE "PLUGIN" "SUMMARY"   a fault seen from inside: exception,
//                                              gui-stack, slow, memory, hang
//   check-var "NAME" "DEFAULT" MIN|- MAX|-      discovery: a registered variable
//   check-item KIND "LABEL"                     discovery: an item of a page
//   check-entry "CHOOSER" "ENTRY"               discovery: an entry of a chooser's list
// A crash the parent sees by itself; a hang is reported by the child's own
// watchdog, which then ends the process at once (a call that never returns
// cannot be waited for).

#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim::Check {

struct ChildOptions {
    std::string scenario;              // the sequence to play; empty with `discover`
    std::vector<std::string> plugins;  // absolute paths, in load order
    std::string workdir;
    double hangSeconds = 10.0;         // a step running longer is a hang
    double slowMilliseconds = 500.0;   // a step taking longer per event it raises is slow
    bool discover = false;             // list what the plug-ins offer instead of playing
};

// The exit status of the child: 0 played (faults or not), 2 the sequence
// could not be read or parsed, 3 ended by its watchdog.
int runChild(const ChildOptions& options, std::ostream& err);

}  // namespace Velmora::Sim::Check
