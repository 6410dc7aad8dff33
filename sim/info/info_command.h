#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim {

// `velmora-sim info PATH...`: loads the libraries together into one host, in
// that order, describes each (writePluginInfo) and unloads them, the last
// first; the exit status. The whole of it runs in a copy of the program
// (Platform::runIsolated), so that a library that crashes the system's loader
// or itself (its constructors, its entry points, its destructors), or ends
// the process, gives one line on `err` saying which and while doing what
// ("velmora-sim: PATH crashed while loading: SIGSEGV (Segmentation fault)")
// and status 1, and nothing on `out`.
int runInfo(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
