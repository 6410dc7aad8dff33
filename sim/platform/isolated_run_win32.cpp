// The Windows side of isolated_run.h. Windows cannot copy a process, so the
// work runs in this one: a library that crashes while it is loaded ends the
// program there. (Its tables are still read by the project's own PE reader
// before it is loaded, and its record checked before it is trusted.)
#include "sim/platform/isolated_run.h"

namespace Velmora::Sim::Platform {

IsolatedOutcome runIsolated(const std::function<IsolatedResult(const Note&)>& work) {
    IsolatedOutcome outcome;
    try {
        outcome.result = work([&outcome](std::string_view text) { outcome.lastNote = text; });
    } catch (...) {
        outcome.ending = "it could not be run: out of memory";
    }
    return outcome;
}

}  // namespace Velmora::Sim::Platform
