#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/render/game_view.h"
#include "sim/render/letterbox.h"
#include "velmora/host.h"

struct ImDrawList;
struct ImFont;

namespace Velmora::Sim {

// Who the keyboard's keys go to: the game (the keys of the help strip), or
// something of the window that is being typed into.
enum class KeyHolder {
    Game,
    Page,     // Dear ImGui: a field of the settings page is being typed into
    Console,  // the console pane
};

// What the status strip says while they do: "" for the game, "keys go to the page", "keys go to the console".
const char* keyHolderText(KeyHolder holder);

// Something that just happened ("small pad +12", "stats saved"), at a time of
// the session's clock (ticks of 100 ns), so that a recording played back
// shows it for just as long.
struct LiveEvent {
    std::string text;
    std::int64_t at = 0;
};

// How long the status strip shows an event: three seconds of the session's clock.
inline constexpr std::int64_t kLiveEventTicks = 30'000'000;

// What the live window's status strip tells.
struct LiveStatus {
    Host::GameMode mode = Host::GameMode::Online;
    GameViewState view;  // the match's phase and clock, as the game view shows them
    float tank = 0.0f;
    bool boosting = false;
    bool carPresent = true;
    bool won = false;                  // the match's result, told while it is over
    std::vector<std::string> plugins;  // those loaded, in load order: "Quellix.so: Tracks Boost"
    bool paused = false;
    bool recording = false;
    KeyHolder keys = KeyHolder::Game;
    LiveEvent event;      // the last one; none when its text is empty
    std::int64_t now = 0;  // the session's clock: the event shows until kLiveEventTicks after it
};

// The status strip's line in two parts: what calls for the eye (who has the
// keys, the fresh event, the result of a match that is over), drawn first and
// brighter, then the state of the game.
struct LiveStatusText {
    std::string notice;  // "keys go to the page   big pad +100   WIN"; empty when there is none
    std::string state;   // "online   playing 0:42   tank 54 boosting   car present   Quellix.so: Tracks Boost   PAUSED (P)   recording"

    // Both, as the strip reads.
    std::string line() const { return notice.empty() ? state : notice + "   " + state; }
};

// The mode as scenarios write it: "online", "freeplay" or "offline".
const char* modeName(Host::GameMode mode);

LiveStatusText liveStatusText(const LiveStatus& status);

// A plug-in as the status strip names it: its library's file name, then its own name ("Quellix.so: Tracks Boost").
std::string livePluginText(const std::string& path, const std::string& name);

// The event a plug-in's console line tells of, or "" for none: Quellix's
// "Game Stats Saved" is "stats saved".
std::string liveEventOfConsoleLine(const std::string& line);

// How big the strips are in a window that wide, in window pixels: their text
// grows with the window and is never under 18 pixels (its letters 14 from the
// top of a "k" to the foot of a "y"); each strip is a third taller than it.
struct LiveStripSize {
    int text;
    int strip;
};
inline LiveStripSize liveStripSize(int windowWidth) {
    const int text = std::clamp(windowWidth / 72, 18, 64);
    return {text, text + text / 3};
}

// The status strip, and the help strip under it when shown, across the
// window's width under the screen (from window row `area` down), in screen
// coordinates through `fit`, their text `size.text` window pixels tall
// whatever the screen's scale. `font` is the host's face at that size (null:
// the current font, scaled).
void drawLiveStrips(ImDrawList& list, ImFont* font, const Letterbox& fit, int windowWidth, int area,
                    LiveStripSize size, const LiveStatusText& status, bool helpShown);

}  // namespace Velmora::Sim
