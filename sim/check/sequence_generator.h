#pragma once

// Draws the random sequences that `velmora-sim check` plays, as scenario
// lines: a fault found is then a scenario already, which `play` and `check
// --replay` play back. Every line drawn parses in the order drawn (the
// plug-ins named are loaded or not as `load`/`unload` need, the clock stays
// within its years); a line that cannot do what it says when played (a click
// on an item not on screen, a `set` of a variable unset) fails as a step,
// which is no fault of the plug-in's.

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Sim::Check {

// A variable the plug-ins registered, as discovery saw it.
struct DrawnVariable {
    std::string name;
    std::string defaultValue;
    bool hasMin = false;
    double min = 0.0;
    bool hasMax = false;
    double max = 0.0;
};

// An item of a page, by the kind `show items` names ("checkbox", "slider", ...).
struct DrawnItem {
    std::string kind;
    std::string label;
};

struct DrawnEntry {
    std::string chooser;
    std::string entry;
};

// What the plug-ins offer to draw from.
struct PluginSurface {
    std::vector<std::string> plugins;  // library names, in load order
    std::vector<DrawnVariable> variables;
    std::vector<DrawnItem> items;
    std::vector<DrawnEntry> entries;
};

// The run's own seed from the whole check's seed and the run's number.
std::uint64_t runSeed(std::uint64_t seed, std::uint64_t run);

// One sequence of `steps` lines (a run of unload/load cycles counts as one
// step), the same for the same surface and seed.
std::vector<std::string> drawSequence(const PluginSurface& surface, std::uint64_t seed, std::size_t steps);

// Simpler forms of one line for the shrinker to try, simplest first (a
// smaller wait, a value at zero, a small pad for an amount); none when the
// line is as simple as it gets.
std::vector<std::string> simplerLines(const std::string& line);

}  // namespace Velmora::Sim::Check
