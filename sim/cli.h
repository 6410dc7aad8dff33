#pragma once

#include <ostream>

namespace Velmora::Sim {

// The whole velmora-sim program, minus the process: arguments in, output on
// `out`, the program's own messages on `err`, the exit status returned.
//   velmora-sim info PATH...
//   velmora-sim play SCENARIO [--plugin PATH]... [--workdir DIR]
//   velmora-sim test PATH... [--plugin PATH]... [-j N] [--timeout S]
// Exit status: 0 success; 1 a plug-in that cannot be loaded or that let an
// exception out (info, play), a step that failed while playing, or (test) a
// scenario that failed; 2 a bad command line, or a scenario that cannot be
// read or has bad lines (play).
// `flushEachLine` (for an `out` that is a terminal) flushes `out` at the end of
// every line; otherwise it is flushed once, at the end.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool flushEachLine = false);

}  // namespace Velmora::Sim
