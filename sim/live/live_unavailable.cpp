// The live window of a build that has none (Windows: live needs SDL's window
// on X11, and runs on Linux).
#include "sim/live/live_session.h"

namespace Velmora::Sim {

int runLiveSession(const LiveOptions&, std::ostream&, std::ostream& err) {
    err << "velmora-sim: " << liveUnavailable() << '\n';
    return 1;
}

const char* liveUnavailable() {
    return "live runs on Linux only; on Windows, play a scenario";
}

}  // namespace Velmora::Sim
