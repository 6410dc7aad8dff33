#pragma once

// Shrinks a sequence that shows a fault to a short one that still shows it:
// delta debugging over its lines (drop halves, then smaller pieces, then
// single lines, then simpler values of each line that stays).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Sim::Check {

// True when `lines` still shows the fault (each call plays them afresh).
using StillFails = std::function<bool(const std::vector<std::string>& lines)>;

struct ShrinkResult {
    std::vector<std::string> lines;
    std::size_t tries = 0;
};

// `lines` shows the fault; `atLine` (1-based, 0: not known) is the line it
// showed at, after which nothing is needed unless a try says otherwise. At
// most `mostTries` tries are made; the shortest sequence found by then is returned.
ShrinkResult shrink(std::vector<std::string> lines, int atLine, const StillFails& stillFails, std::size_t mostTries);

}  // namespace Velmora::Sim::Check
