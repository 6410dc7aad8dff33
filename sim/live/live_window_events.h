#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "sim/live/console_input.h"
#include "sim/live/console_pane.h"
#include "sim/live/live_keys.h"
#include "sim/live/window_renderer.h"
#include "sim/render/letterbox.h"
#include "sim/render/screen.h"

namespace Velmora::Sim {

// What the window's own keys have set; the live session reads it each frame.
struct LiveControls {
    bool running = true;        // false once the person quit
    bool paused = false;
    bool settingsShown = true;
    bool helpShown = true;
    bool consoleOpen = false;   // the console is shown and has the keyboard
    bool pictureAsked = false;  // F12: a picture at the end of this frame
    bool boostHeld = false;
    float wheelNotches = 0.0f;  // turned since the last frame, positive down the page
    std::vector<SDL_Event> heldOverReleases;  // key releases for the next frame's page
};

// live's console as the keyboard reaches it: its lines, its command line, and
// the lines entered since the last frame, to run at the next step's edge.
struct LiveConsole {
    ConsolePane pane;
    ConsoleInput input;
    std::vector<std::string> typedLines;
};

// A game key pressed, or (Space) let go.
struct GameKey {
    LiveKey key;
    bool down;
};

// The window's events since the last frame: the page's go to Dear ImGui (in
// the screen's context), the window's own (settings, pause, help, console,
// picture, quit) and the console's are handled now, and the game's are
// returned to act at the next step's edge. `fit` is where the last frame
// showed the screen; `candidates` completes the console's command line (Tab).
std::vector<GameKey> takeWindowEvents(LiveControls& controls, LiveConsole& console, Screen& screen,
                                      WindowRendererState& renderer, const Letterbox& fit,
                                      const ConsoleInput::Candidates& candidates);

// Whether a point of the window (in its pixels) is over the console, as `fit` shows the screen.
bool overLiveConsole(const Letterbox& fit, float windowX, float windowY);

}  // namespace Velmora::Sim
