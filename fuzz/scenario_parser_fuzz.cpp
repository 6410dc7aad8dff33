// Whatever a scenario holds, reading it must not crash, every bad line must be
// reported once as FILE:LINE: reason, and what it accepts must stay within the
// ranges the player relies on: the clock, followed down the script as the
// player moves it, within the years 1970 to 9999; tank and pickup amounts,
// rates, waits and the pointer finite and within their bounds. A byte-order
// mark in front changes nothing. With two plug-ins named, every `load` and
// `unload` it accepts acts on given plug-ins in the state it needs, followed
// down the script.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/scenario/scenario_parser.h"

using namespace Velmora::Sim::Scenario;

namespace {

constexpr std::int64_t kLatestClock = 2'534'023'007'999'999'999;  // the last tick of the year 9999
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void check(bool condition) {
    if (!condition) std::abort();
}

bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// "f:LINE: reason" on one line; the line numbers rise.
void checkErrors(const ParseResult& parsed) {
    int previous = 0;
    for (const std::string& error : parsed.errors) {
        check(error.starts_with("f:") && error.find('\n') == std::string::npos);
        const std::size_t colon = error.find(": ", 2);
        check(colon != std::string::npos && colon > 2);
        const int line = std::stoi(error.substr(2, colon - 2));
        check(line > previous);
        previous = line;
    }
}

void checkSteps(const ParseResult& parsed, const Velmora::Host::EventBus& events) {
    std::int64_t clock = kDefaultStartTicks;
    int previous = 0;
    for (const Step& step : parsed.script.steps) {
        check(step.line > previous);
        previous = step.line;
        if (const auto* set = std::get_if<SetClock>(&step.command)) {
            clock = set->ticks;
        } else if (const auto* shift = std::get_if<ShiftClock>(&step.command)) {
            check(!__builtin_add_overflow(clock, shift->ticks, &clock));
        } else if (const auto* wait = std::get_if<Wait>(&step.command)) {
            check(wait->ticks >= 0 && wait->ticks <= 86'400 * kTicksPerSecond);
            check(wait->inputs >= 0 && wait->inputs <= 86'400 * 120);
            check(!__builtin_add_overflow(clock, wait->ticks, &clock));
        } else if (const auto* tank = std::get_if<SetTank>(&step.command)) {
            check(within(tank->amount, 0.0, 100.0));
        } else if (const auto* rate = std::get_if<SetRate>(&step.command)) {
            check(within(rate->rate, 0.0, 3.5e38));
        } else if (const auto* pickup = std::get_if<Pickup>(&step.command)) {
            check(within(pickup->amount, 0.0, 100.0));
        } else if (const auto* pointer = std::get_if<MovePointer>(&step.command)) {
            check(within(pointer->x, -1920.0, 3840.0) && within(pointer->y, -1080.0, 2160.0));
        } else if (const auto* fire = std::get_if<Fire>(&step.command)) {
            (void)events.name(fire->event);  // an id the bus knows
        }
        check(clock >= 0 && clock <= kLatestClock);
    }
}

// Follows which plug-ins are loaded down the steps: each load and unload finds
// them as it needs them, and `show page` finds one loaded.
void checkPlugins(const ParseResult& parsed, const std::vector<std::string>& names) {
    std::vector<bool> loaded(names.size(), true);
    const auto any = [&](bool state) { return std::find(loaded.begin(), loaded.end(), state) != loaded.end(); };
    const auto act = [&](const std::string& name, bool load) {
        if (name.empty()) {
            check(any(!load));
            loaded.assign(names.size(), load);
            return;
        }
        const auto it = std::find(names.begin(), names.end(), name);
        check(it != names.end());
        const auto index = static_cast<std::size_t>(it - names.begin());
        check(loaded[index] != load);
        loaded[index] = load;
    };
    for (const Step& step : parsed.script.steps) {
        if (const auto* unload = std::get_if<Unload>(&step.command)) act(unload->plugin, false);
        if (const auto* load = std::get_if<Load>(&step.command)) act(load->plugin, true);
        if (std::holds_alternative<ShowPage>(step.command)) check(any(true));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Velmora::Host::EventBus events;
    const ParseResult parsed = parseScenario(text, "f", events);
    checkErrors(parsed);
    checkSteps(parsed, events);

    const std::vector<std::string> names{"Quellix", "HelloPlugin"};
    Velmora::Host::EventBus namedEvents;
    const ParseResult named = parseScenario(text, "f", namedEvents, names);
    checkErrors(named);
    checkPlugins(named, names);

    if (!text.starts_with(kByteOrderMark)) {
        Velmora::Host::EventBus markedEvents;
        const ParseResult marked = parseScenario(std::string(kByteOrderMark) + std::string(text), "f", markedEvents);
        check(marked.errors == parsed.errors);
        check(marked.script.steps.size() == parsed.script.steps.size());
    }
    return 0;
}
