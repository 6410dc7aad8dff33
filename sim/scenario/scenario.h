#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "sim/scenario/text_pattern.h"
#include "sim/session/game_events.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

// 2026-01-01T00:00:00Z, where the wall clock of every scenario starts.
inline constexpr std::int64_t kDefaultStartTicks = 17'672'256'000'000'000;

// One command of a scenario, checked and ready to run. Event names are already
// interned in the host's event bus, so running fires by id.

struct SetMode { Host::GameMode mode; };
struct SetCarPresent { bool present; };
struct SetBoostComponentPresent { bool present; };
struct SetTank { float amount; };
struct SetRate { float rate; };
struct SetCanActivate { bool canActivate; };
struct SetClock { std::int64_t ticks; };    // an absolute wall-clock time
struct ShiftClock { std::int64_t ticks; };  // a change of the system time, no time passes
struct Wait {
    std::int64_t ticks;      // 100 ns ticks in all
    std::int64_t inputs;     // vehicle-input events, one per 1/120 s (rounded)
};
struct Fire { Host::EventId event; };
struct Boost { bool on; };
struct Pickup { float amount; bool byLocalCar; };
struct Stat { std::string name; };
struct SetVariable { std::string name; std::string value; };
// A plug-in by its library name (PluginLoader::find); empty for all of them.
struct Unload { std::string plugin; };
struct Load { std::string plugin; };
struct Reload { std::string plugin; };  // unloaded and loaded again from its file
// Shows the page of that title in the settings window (its tab chosen when there are several).
struct ShowPageOf { std::string title; };
struct Frame {};
struct ShowOverlay {};
struct ShowPage {};
struct ShowItems {};
struct Screenshot { std::string path; bool gameViewOnly = false; };
struct MovePointer { float x; float y; };
struct PressButton { bool down; };
// The settings window's items by their labels (screen_driver.h).
struct Click { std::string label; };
struct Tick { std::string label; bool ticked; };
struct Choose { std::string label; std::string entry; };
struct Slide { std::string label; std::string value; };  // the number as written
struct Drag { float x; float y; float x2; float y2; };
struct Scroll { float notches; };
// One vehicle-input event, its caller the local car or another one.
struct VehicleInput { bool byLocalCar; };
struct UnsetVariable { std::string name; };
struct ShowCanvas {};
// Rests the pointer on the settings window's item of that label.
struct Hover { std::string label; };
struct ShowHover {};
// An `expect` line: checks, at its line, what the plug-ins have done so far.
struct Expect {
    enum class Kind : std::uint8_t {
        Console,    // a console line matching `text` was logged after the one the previous Console found
        NoConsole,  // none was
        Value,      // the variable `subject` reads as `text`, as the console shows it
        Missing,    // the host has no variable `subject`
        Page,       // a line that `show page` prints (a title as "== TITLE ==") matches `text`
        Overlay,    // the last frame drew a text matching `text` on the canvas
        NoOverlay,  // it drew none
        Item,       // an item whose label matches `text` is on screen
        NoItem,     // none is
        Canvas,     // a line that `show canvas` prints of the last frame (without "[canvas] ") matches `text`
        NoCanvas,   // none does
        FileLine,   // the file `subject` in the working folder has a line matching `text`
        SameFile,   // the file `subject` in the working folder has the bytes of the file at `path`
        NoFile,     // nothing stands at `subject` in the working folder
    };
    Kind kind = Kind::Console;
    std::string subject;   // the variable, or the file's path from the working folder
    TextPattern text;
    std::string path;      // SameFile: an absolute path, read from the scenario's folder
    std::string pathAsWritten;  // SameFile: that path as the line wrote it, for messages
    std::string expected;  // what the line expects, as a failure writes it after "expected "
};

using Command = std::variant<SetMode, SetCarPresent, SetBoostComponentPresent, SetTank, SetRate, SetCanActivate,
                             SetClock, ShiftClock, Wait, Fire, Boost, Pickup, Stat, SetVariable, Unload, Load, Frame,
                             ShowOverlay, ShowPage, ShowItems, Screenshot, MovePointer, PressButton, Click, Tick,
                             Choose, Slide, Drag, Scroll, VehicleInput, UnsetVariable, ShowCanvas, Hover, ShowHover,
                             Expect, Reload, ShowPageOf>;

struct Step {
    int line;  // 1-based line of the scenario file, for messages while running
    Command command;
};

// The events the player raises itself, interned once.
using EventIds = GameEvents;

struct Script {
    std::string fileName;
    EventIds events;
    std::vector<Step> steps;
};

}  // namespace Velmora::Sim::Scenario
