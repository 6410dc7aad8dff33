#pragma once

#include <ostream>

namespace Velmora::Sim {

// The whole velmora-sim program, minus the process: arguments in, output on
// `out`, the program's own messages on `err`, the exit status returned.
//   velmora-sim info PATH
//   velmora-sim play SCENARIO [--plugin PATH] [--workdir DIR]
// Exit status: 0 success; 1 a plug-in that cannot be loaded, or a step that
// failed while playing; 2 a bad command line or a scenario with bad lines.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
