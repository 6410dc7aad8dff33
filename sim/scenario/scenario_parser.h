#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/scenario.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

struct ParseResult {
    Script script;
    std::vector<std::string> errors;  // "FILE:LINE: reason", in line order; empty when the script is good
};

// Checks a whole scenario before anything runs. One command a line; "#" starts
// a comment that runs to the end of the line, unless it stands inside double
// quotes; blank lines are ignored; a UTF-8 byte-order mark at the start is
// skipped. Every number is checked, finite and within its range: tank and
// pickup amounts 0 to 100, a rate of 0 to 10 full tanks a second, a wait of 0
// to 86400 seconds, a clock shift of at most 1e9 seconds, the wall clock within
// the years 1970 to 9999 through every clock and wait (followed from
// 2026-01-01T00:00:00Z down the whole script), the pointer at x -1920 to 3840
// and y -1080 to 2160 (the 1920 x 1080 screen give or take its size), a scroll
// of -100 to 100 notches. A label, a quoted stat or event name is a quoted text
// (sim/scenario/quoted_text.h: \" and \\ stand for " and \, \n, \r, \t and \xHH for
// other bytes). Event names are interned in `events`.
//
// `plugins` are the library names (libraryNameOf) of the plug-ins loaded
// when the scenario starts, in load order; none stands for one plug-in whose
// name is not known. `unload` and `load` are checked against them down the
// script: `unload` unloads every loaded one and needs one loaded, `unload
// NAME` needs NAME loaded, `load` loads every one not loaded and needs one
// such, `load NAME` needs NAME not loaded, and `show page` needs one loaded.
ParseResult parseScenario(std::string_view text, const std::string& fileName, Host::EventBus& events,
                          const std::vector<std::string>& plugins = {});

// Where a script starts when it is not a scenario's start: lines typed one at
// a time into a session that has moved on (live's console).
struct ScriptStart {
    std::int64_t clock = kDefaultStartTicks;  // the wall clock
    std::vector<bool> loaded;                 // whether each of `plugins` is loaded; empty: all of them
};
// parseScenario from there: the clock's years and `load`, `unload`, `show page`
// and `hover` are checked against that state.
ParseResult parseScenario(std::string_view text, const std::string& fileName, Host::EventBus& events,
                          const std::vector<std::string>& plugins, const ScriptStart& start);

// The name of every command a scenario line may start with, in the order of the help.
const std::vector<std::string_view>& scenarioCommandNames();

// The ticks of a wait: the number of vehicle-input events is seconds x 120
// rounded to the nearest whole number, halves away from zero.
Wait waitOf(double seconds);

}  // namespace Velmora::Sim::Scenario
