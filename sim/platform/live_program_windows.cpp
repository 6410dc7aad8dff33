#include "sim/platform/live_program.h"

#include "sim/command_line.h"

namespace Velmora::Sim::Platform {

// velmora-sim.exe is built without a window: play and info only.
int runLiveProgram(const std::vector<std::string>&, std::ostream& err) {
    err << "velmora-sim: live is not part of this build; play and info are\n";
    return Sim::kFailure;
}

}  // namespace Velmora::Sim::Platform
