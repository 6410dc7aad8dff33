/*
 * Draws random scenario sequences from a seed and what discovery found, and offers simpler forms
 * of single lines for shrinking. A Drawer seeds one mt19937_64 once, so within one build the same
 * surface, seed and step count give the same lines. Each step picks a command by weight and
 * appends one line or several. The Drawer tracks a little game state while drawing (whether a
 * match is on, the mode, the clock offset, which plug-ins are loaded, whether the cycle block was
 * drawn) so that later lines fit earlier ones. runSeed spreads run numbers into per-run seeds.
 */
#include "sim/check/sequence_generator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "sim/scenario/quoted_text.h"

namespace Velmora::Sim::Check {
namespace {

// How many unload/load cycles a run of them holds: the memory check measures
// all but the first.
constexpr int kCycles = 21;

// The wall clock stays within its years: the offset from the start (2026),
// in seconds, never goes below 1971 nor past 2900.
constexpr double kEarliest = -55.0 * 365.25 * 86400.0;
constexpr double kLatest = 870.0 * 365.25 * 86400.0;

const char* const kStats[] = {"Win", "Goal", "Save", "Assist", "Shot on Goal", "MVP", "Demolition", "Epic Save",
                              "Hat Trick", "Loss"};

class Drawer {
public:
    // loaded_ starts all true: every given plug-in is loaded when a sequence begins.
    Drawer(const PluginSurface& surface, std::uint64_t seed)
        : surface_(surface), random_(seed), loaded_(surface.plugins.size(), true) {}

    // lines_ is moved out and left empty; drawSequence builds a fresh Drawer for each call.
    std::vector<std::string> draw(std::size_t steps) {
        for (std::size_t i = 0; i < steps; ++i) step();
        return std::move(lines_);
    }

private:
    // below(0) returns 0 without drawing, so callers check that a list is not empty before
    // indexing with it.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    template <class T, std::size_t N>
    const T& oneOf(const T (&choices)[N]) { return choices[below(N)]; }
    void add(std::string line) { lines_.push_back(std::move(line)); }

    // A number as a scenario writes it: short, and never in exponent form.
    static std::string number(double value) {
        std::string text = fmt::format("{:.4f}", value);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text == "-0" ? "0" : text;
    }

    void step() {
        // Weights of what is drawn; the game's events most often.
        enum What { Mode, Menu, Start, Countdown, End, Input, Boost, Pickup, Tank, Car, Rate, Activate, Stat, Wait,
                    ClockJump, Frame, Page, Scroll, Set, Unset, Reload, Cycles, Count };
        // One weight per What before Count, 70.4 in all: Page is drawn about 8/70.4 ≈ 11% of steps
        // and Cycles about 0.4/70.4 ≈ 0.6%.
        static constexpr double kWeights[Count] = {3, 4, 5, 4, 5, 2, 4, 5, 2, 2, 1, 1, 4, 6, 2, 2, 8, 1, 6, 1, 2, 0.4};
        std::discrete_distribution<int> what(std::begin(kWeights), std::end(kWeights));
        switch (what(random_)) {
            case Mode: {
                static const char* const kModes[] = {"online", "freeplay", "offline"};
                // mode_ keeps the index drawn; 1 is freeplay, which wait() counts as driving.
                mode_ = below(3);
                add(std::string("mode ") + kModes[mode_]);
                break;
            }
            case Menu: add("main-menu"); inMatch_ = false; break;
            case Start: add("match-start"); inMatch_ = true; break;
            case Countdown: add("countdown"); inMatch_ = true; break;  // a countdown is a match in progress too
            case End: add("match-end"); inMatch_ = false; break;
            case Input: add(chance(0.8) ? "input" : "input by-other"); break;
            case Boost:
                if (chance(0.15)) {
                    add("activation");
                } else {
                    add(chance(0.6) ? "boost on" : "boost off");
                }
                break;
            case Pickup: {
                static const char* const kPads[] = {"small", "big", "0", "100", "12", "0.5"};
                // 30% of pickups get a random amount from 0 to 100; the rest take one of the fixed
                // pads, some of them sizes and some numbers.
                std::string pad = chance(0.3) ? number(between(0, 100)) : oneOf(kPads);
                add("pickup " + pad + (chance(0.2) ? " by-other" : ""));
                break;
            }
            case Tank: {
                static const char* const kTanks[] = {"0", "100", "33.3"};
                add("tank " + (chance(0.5) ? std::string(oneOf(kTanks)) : number(between(0, 100))));
                break;
            }
            case Car:
                add(std::string(chance(0.5) ? "car " : "boost-component ") + (chance(0.6) ? "present" : "absent"));
                break;
            case Rate: {
                static const char* const kRates[] = {"0", "0.3333", "10", "1"};
                add("rate " + (chance(0.5) ? std::string(oneOf(kRates)) : number(between(0, 10))));
                break;
            }
            case Activate: add(chance(0.5) ? "can-activate yes" : "can-activate no"); break;
            case Stat: {
                // "Win" comes 40% of the time directly, and 1 in 10 of the other draws, so 0.4 +
                // 0.6 × 0.1 = 46% in all.
                const char* stat = chance(0.4) ? "Win" : oneOf(kStats);
                add(std::string("stat ") + quotedText(stat));
                break;
            }
            case Wait: wait(); break;
            case ClockJump: clockJump(); break;
            case Frame: add(chance(0.7) ? "frame" : "show overlay"); break;
            case Page: page(); break;
            // below(11) - 5 gives a whole number from -5 to 5.
            case Scroll: add("scroll " + std::to_string(static_cast<int>(below(11)) - 5)); break;
            case Set: set(); break;
            case Unset:
                if (!surface_.variables.empty()) add("unset " + surface_.variables[below(surface_.variables.size())].name);
                break;
            case Reload: reload(); break;
            case Cycles: cycles(); break;
        }
    }

    void wait() {
        // The game drives the car in a match and in freeplay: every input is
        // raised there, so a long wait is drawn only where it costs nothing.
        const bool driving = inMatch_ || mode_ == 1;
        // Outside driving, 30% of waits become long: half of them exactly one day, the other half
        // from 60 s to a day; clock_ keeps the running total for clockJump.
        double seconds = chance(0.7) ? between(0.0, 2.0) : between(2.0, 30.0);
        if (!driving && chance(0.3)) seconds = chance(0.5) ? 86400.0 : between(60.0, 86400.0);
        clock_ += seconds;
        add("wait " + number(seconds));
    }

    void clockJump() {
        static const double kJumps[] = {1.0, 60.0, 3600.0, 86400.0, 30.0 * 86400.0, 365.0 * 86400.0, 1e9};
        double jump = kJumps[below(std::size(kJumps))];
        bool back = chance(0.5);
        // When the chosen direction would leave [kEarliest, kLatest], the other one is tried; the
        // check below drops the jump when neither has room.
        if (back && clock_ - jump < kEarliest) back = false;
        if (!back && clock_ + jump > kLatest) back = true;
        if (back && clock_ - jump < kEarliest) return;
        clock_ += back ? -jump : jump;
        add(std::string("clock ") + (back ? "-" : "+") + number(jump));
    }

    void page() {
        if (surface_.items.empty()) {
            add("show items");
            return;
        }
        const DrawnItem& item = surface_.items[below(surface_.items.size())];
        const std::string label = quotedText(item.label);
        // A checkbox is ticked, unticked or clicked, each a third of the time.
        if (item.kind == "checkbox") {
            const int how = static_cast<int>(below(3));
            add((how == 0 ? "tick " : how == 1 ? "untick " : "click ") + label);
        } else if (item.kind == "slider") {
            add("slide " + label + " " + sliderValue(item.label));
        } else if (item.kind == "combo") {
            std::vector<const DrawnEntry*> entries;
            for (const DrawnEntry& entry : surface_.entries) {
                if (entry.chooser == item.label) entries.push_back(&entry);
            }
            if (entries.empty() || chance(0.2)) {
                add("click " + label);
            } else {
                add("choose " + label + " " + quotedText(entries[below(entries.size())]->entry));
            }
        } else if (chance(0.1) && std::find(loaded_.begin(), loaded_.end(), true) != loaded_.end()) {
            // The parser asks a plug-in loaded for a hover.
            add("hover " + label);
        } else {
            add("click " + label);
        }
    }

    std::string sliderValue(const std::string& label) {
        // A slider's limits are its variable's, when a variable of the same name tells them.
        const DrawnVariable* variable = nullptr;
        for (const DrawnVariable& candidate : surface_.variables) {
            if (candidate.hasMin && candidate.hasMax && chance(0.5)) variable = &candidate;
        }
        (void)label;
        if (variable == nullptr) return number(between(-10.0, 3000.0));
        // Each limit, one past each limit, zero, or a value inside, each equally likely.
        const double values[] = {variable->min, variable->max, variable->min - 1.0, variable->max + 1.0, 0.0,
                                 between(variable->min, variable->max)};
        return number(values[below(std::size(values))]);
    }

    void set() {
        if (surface_.variables.empty()) return;
        const DrawnVariable& variable = surface_.variables[below(surface_.variables.size())];
        // A default the line could not carry (empty, or with a comment's #) is left out.
        const bool plainDefault = !variable.defaultValue.empty() && variable.defaultValue.find('#') == std::string::npos &&
                                  variable.defaultValue.find('\n') == std::string::npos;
        // Twelve values are always offered: the default or an empty text, edge numbers, and words
        // a number reader may refuse. Each known limit adds three more, so with both limits known
        // each of 18 values has a 1 in 18 chance.
        std::vector<std::string> values = {plainDefault ? variable.defaultValue : "\"\"", "0", "-1", "1", "1000000000000", "-1000000000000",
                                           "1e30", "text", "nan", "inf", "0.5", "\"\""};
        if (variable.hasMin) {
            values.push_back(number(variable.min));
            values.push_back(number(variable.min - 1.0));
            values.push_back(number(variable.min - 0.001));
        }
        if (variable.hasMax) {
            values.push_back(number(variable.max));
            values.push_back(number(variable.max + 1.0));
            values.push_back(number(variable.max + 0.001));
        }
        const std::string& value = values[below(values.size())];
        add("set " + variable.name + " " + value);
    }

    // For a loaded plug-in: 40% reload, 30% unload then load, 30% unload and leave it unloaded; an
    // unloaded one is always loaded again.
    void reload() {
        if (loaded_.empty()) return;
        const std::size_t which = below(loaded_.size());
        const std::string& name = surface_.plugins[which];
        if (loaded_[which]) {
            // reload keeps the settings and tells the plug-in of them again; a plain
            // unload and load hands the kept variables to a fresh object as they are.
            if (chance(0.4)) {
                add("reload " + name);
                return;
            }
            add("unload " + name);
            if (chance(0.5)) {
                add("load " + name);
            } else {
                loaded_[which] = false;
            }
        } else {
            add("load " + name);
            loaded_[which] = true;
        }
    }

    // At most one cycle block per sequence. It adds 42 lines, or 43 when the plug-in first has to
    // be loaded, all in a single step, so the sequence grows past the step count.
    void cycles() {
        if (drewCycles_ || loaded_.empty()) return;
        const std::size_t which = below(loaded_.size());
        const std::string& name = surface_.plugins[which];
        if (!loaded_[which]) {
            add("load " + name);
            loaded_[which] = true;
        }
        drewCycles_ = true;
        for (int i = 0; i < kCycles; ++i) {
            add("unload " + name);
            add("load " + name);
        }
    }

    const PluginSurface& surface_;
    std::mt19937_64 random_;
    std::vector<bool> loaded_;
    std::vector<std::string> lines_;
    bool inMatch_ = false;
    std::size_t mode_ = 2;  // offline
    double clock_ = 0.0;    // seconds from the start
    bool drewCycles_ = false;
};

}  // namespace

std::uint64_t runSeed(std::uint64_t seed, std::uint64_t run) {
    // SplitMix64 of the pair: neighbouring runs draw unrelated sequences.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (run + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<std::string> drawSequence(const PluginSurface& surface, std::uint64_t seed, std::size_t steps) {
    return Drawer(surface, seed).draw(steps);
}

// Gives plainer versions of one line that keep its command; a line with no argument, a command not
// listed, or a line already in its plainest form gives nothing. Example: "wait 1" gives "wait 0"
// and "wait 0.1".
std::vector<std::string> simplerLines(const std::string& line) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return {};
    const std::string command = line.substr(0, space);
    const std::string rest = line.substr(space + 1);
    std::vector<std::string> simpler;
    if (command == "wait") {
        for (const char* seconds : {"0", "0.1", "1"}) {
            if (rest != seconds) simpler.push_back(std::string("wait ") + seconds);
        }
    } else if (command == "pickup") {
        if (rest != "small") simpler.push_back("pickup small");
    } else if (command == "tank" || command == "rate") {
        if (rest != "0") simpler.push_back(command + " 0");
    } else if (command == "clock") {
        // Keeps the sign and the direction: "clock -86400" becomes "clock -1".
        if (rest != "+1" && rest != "-1") simpler.push_back("clock " + rest.substr(0, 1) + "1");
    } else if (command == "stat") {
        if (rest != "\"Win\"") simpler.push_back("stat \"Win\"");
    } else if (command == "scroll") {
        if (rest != "1") simpler.push_back("scroll 1");
    } else if (command == "set") {
        const std::size_t name = rest.find(' ');
        // "set N 1e30" becomes "set N 0"; a set with no value after the name gives nothing.
        if (name != std::string::npos && rest.substr(name + 1) != "0") {
            simpler.push_back("set " + rest.substr(0, name) + " 0");
        }
    }
    return simpler;
}

}  // namespace Velmora::Sim::Check
