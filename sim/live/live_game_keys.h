#pragma once

#include <functional>
#include <string>

#include "sim/live/live_keys.h"

namespace Velmora::Host {
class HostState;
}

namespace Velmora::Sim {

class GameDriver;

// What the game does, now, for a game key of the live window (live_keys.h):
// Return starts a match and its countdown, Space boosts while held, 1 2 3
// give pads, W E M the stat and the events, O F N the mode, C the car, U
// unloads the plug-ins or loads them again. Each command it stands for goes
// to `record` as the line a scenario plays it with. F5 (Reload) is the
// session's own: it does nothing here. Empty, else why the plug-ins could not
// be loaded again.
std::string actOnGameKey(GameDriver& game, Host::HostState& host, LiveKey key, bool down,
                         const std::function<void(const std::string& command)>& record);

}  // namespace Velmora::Sim
