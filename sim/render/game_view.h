#pragma once

#include <cstdint>

#include "velmora/host.h"

struct ImDrawList;
struct ImFont;
struct ImFontAtlas;

// The game as the host's screen shows it behind the overlay: a car-soccer
// arena seen from behind the local car, under a night sky, with the game's
// own display over it (match clock, countdown, mode, boost gauge). Drawn to
// fill a screen of that size, scaled from the 1920x1080 layout, and kept clear
// of the settings window's corner (x 40..1180, y 40..820 at 1920x1080) and of
// the overlay's default place, (1300, 900) and below.
//
// Two layers, so that a renderer can keep the first as a picture: the backdrop
// never changes; the state layer is drawn over it from a GameViewState.
//
// Where the state shows at 1920x1080:
//   the local car, blue, seen from behind: x 956..1102, y 894..987; while it
//     boosts, two flames below its rear lights down to y 1040 (x 995..1065);
//   the boost gauge: a ring of radius 73..87 around (1790, 760) that fills
//     clockwise from its lower left with the tank, orange (yellow while
//     boosting), the amount in its middle; shown with the car, not in the menu;
//   the mode: a pill in the top right corner ending at x 1896, y 20..56, green
//     "ONLINE", blue "FREEPLAY" or grey "OFFLINE";
//   the match clock (from the countdown to the match's end): a box x 1450..1650,
//     y 12..82, with a blue and orange stripe along its bottom (y 77..82);
//   big words centred on (1550, 324): the countdown's number (yellow, in a dark
//     disc), "MAIN MENU" or "MATCH OVER" (white, in a dark box); the main menu
//     also dims the whole view;
//   the pad taken last lights up for a second: the local car's small pad at
//     (1329, 798) or big pad at (1708, 578) (with "+N" above it), another car's
//     small pad at (1483, 632) or big pad at (1503, 521).

// What the view shows of the game at one moment: plain values, worked out by
// the host from its simulated game and the wall clock.
struct GameViewState {
    Velmora::Host::GameMode mode = Velmora::Host::GameMode::Offline;
    Velmora::Host::MatchPhase phase = Velmora::Host::MatchPhase::None;
    // Playing or Over: the match clock, whole seconds since play began.
    std::int64_t clockSeconds = 0;
    // Countdown: the number shown, 3, 2 or 1.
    int countdown = 3;
    bool carPresent = true;
    // The boost gauge: shown with the car's boost component, out of the main menu.
    bool gaugeShown = true;
    float tank = 0.0f;  // 0 to 100
    bool boosting = false;
    // The pad taken last, while it still glows: from 1 right after it was
    // taken down to 0 (no flash).
    float padFlash = 0.0f;
    float padAmount = 0.0f;  // what it gave: 100 for a big pad
    bool padByLocalCar = false;
};

// The fonts of the view's own texts, all in one atlas.
struct GameViewFonts {
    ImFont* label = nullptr;      // small capitals: mode, gauge caption
    ImFont* clock = nullptr;      // the match clock and the gauge's number
    ImFont* banner = nullptr;     // "MAIN MENU", "MATCH OVER"
    ImFont* countdown = nullptr;  // the countdown's digits
};

// Adds the fonts to the atlas; build it (and upload it) afterwards. A missing
// font file leaves Dear ImGui's built-in font in its place.
GameViewFonts addGameViewFonts(ImFontAtlas& atlas);

// How long the pad taken last glows, in wall-clock ticks.
inline constexpr std::int64_t kPadFlashTicks = 10'000'000;

// The view's state from the simulated game at `now` (wall-clock ticks).
GameViewState gameViewStateOf(const Velmora::Host::SimulatedGame& game, std::int64_t now);

// The part that never changes: sky, stands, pitch and pads, ball, the other car.
void drawGameViewBackdrop(ImDrawList& drawList, float width, float height);
// The rest, over the backdrop: the local car and its flame, the pad's flash,
// the game's display. The draw list's texture must be the fonts' atlas.
void drawGameViewState(ImDrawList& drawList, float width, float height, const GameViewState& state,
                       const GameViewFonts& fonts);
