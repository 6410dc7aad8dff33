#pragma once

#include <string>
#include <vector>

#include "sim/render/game_view.h"
#include "sim/render/letterbox.h"
#include "velmora/host.h"

struct ImDrawList;

namespace Velmora::Sim {

// What the live window's status strip tells.
struct LiveStatus {
    Host::GameMode mode = Host::GameMode::Online;
    GameViewState view;  // the match's phase and clock, as the game view shows them
    float tank = 0.0f;
    bool boosting = false;
    bool carPresent = true;
    std::vector<std::string> plugins;  // the names of those loaded, in load order
    bool paused = false;
    bool recording = false;
    bool console = false;  // the console is open: it has the keyboard
};

// The mode as scenarios write it: "online", "freeplay" or "offline".
const char* modeName(Host::GameMode mode);

// One line: "online   playing 0:42   tank 54 boosting   car present   loaded: Quellix   PAUSED (P)   recording   console".
std::string liveStatusText(const LiveStatus& status);

// The status strip, and the help strip under it when shown, across the
// window's width under the screen (from window row `area` down), in screen
// coordinates through `fit`: their text stays the same size in the window
// whatever the screen's scale.
void drawLiveStrips(ImDrawList& list, const Letterbox& fit, int windowWidth, int area, const std::string& status,
                    bool helpShown);

}  // namespace Velmora::Sim
