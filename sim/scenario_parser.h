#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

struct ParseResult {
    Script script;
    std::vector<std::string> errors;  // "FILE:LINE: reason", in line order; empty when the script is good
};

// Checks a whole scenario before anything runs. One command a line; "#" starts
// a comment that runs to the end of the line; blank lines are ignored. Event
// names are interned in `events`.
ParseResult parseScenario(std::string_view text, const std::string& fileName, Host::EventBus& events);

// The ticks of a wait: the number of vehicle-input events is seconds x 120
// rounded to the nearest whole number, halves away from zero.
Wait waitOf(double seconds);

}  // namespace Velmora::Sim::Scenario
