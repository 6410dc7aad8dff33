#pragma once

// velmora-sim check: plays random sequences of everything the scenario
// language can do against plug-ins, each in a child process and fresh
// folders, confirms each fault by playing its sequence again, shrinks it and
// writes it as a scenario. Also `check --replay FILE`, and `check --child`,
// the child's side (check_child.h).

#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim::Check {

// `args` starts with "check". Returns the exit status: 0 no fault, 1 a fault
// (or the checker could not run), 2 a bad command line.
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace Velmora::Sim::Check
