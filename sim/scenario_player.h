#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/plugin_loader.h"
#include "sim/render/screen.h"
#include "sim/render/screen_driver.h"
#include "sim/scenario.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

// Runs a checked scenario against a host whose plug-ins are already loaded: it
// plays the game's part (the local car, its tank, the events the game raises)
// on the virtual wall clock, which it switches on and sets to
// 2026-01-01T00:00:00Z at the start of every run (switching the system clock
// back afterwards is the caller's business).
//
// `wait S` is n = round(S x 120) vehicle-input events; event i (1..n) happens
// at start + T*i/n, where T is S in 100 ns ticks and the division is an integer
// one, so that the last event falls exactly at start + T whatever S is. Before
// each event the world advances to its time and the clock is set to it. When n
// is 0 (S below 1/240 s) the world and the clock move by S without an event.
//
// `load` and `unload` act on the plug-ins of `pluginPaths` (what the command
// line gave, in load order), named by their libraryNameOf: `unload` unloads
// every loaded one, the last loaded first; `load` loads every one not loaded,
// in the order given, after those still loaded; with a name, each acts on
// that plug-in alone. `show page` prints each page, in load order, under a
// line "[page] == TITLE ==". The settings window shows one tab for each
// plug-in with a page, in load order (Screen).
class Player {
public:
    Player(Host::HostState& host, PluginLoader& loader, Screen& screen, std::vector<std::string> pluginPaths,
           std::ostream& out, std::ostream& err);

    // Runs every step in order. Failures (a screenshot that could not be made,
    // a variable the host does not know, a plug-in that let an exception out,
    // a plug-in named that is not given or not in the state the step needs)
    // are reported on `err` as FILE:LINE: reason and the run goes on; a
    // plug-in that cannot be loaded again ends it. After each step comes the
    // host's safe point: a plug-in that turned faulty in the step is unloaded
    // there, and the rest plays without it (the others go on) until a `load`
    // loads it again. Faults left from before the run (the first loads) are
    // reported first, as "velmora-sim: reason". True when nothing failed.
    bool run(const Script& script);

private:
    bool runStep(const Script& script, const Step& step);
    bool settle(const Script& script, int line);
    void moveClockTo(std::int64_t ticks);
    void wait(const Wait& wait, Host::EventId vehicleInput);
    void renderFrame();
    ScreenDriver driver();
    // The pages of the plug-ins loaded now, in load order; a title is asked once per load.
    void refreshPages();
    // The match phase that the game shows once it raises that event (its view's state, see SimulatedGame).
    void showPhaseOf(Host::EventId event, const EventIds& events);

    Host::HostState& host_;
    PluginLoader& loader_;
    Screen& screen_;
    std::vector<std::string> pluginPaths_;
    std::ostream& out_;
    std::ostream& err_;
    std::int64_t now_ = kDefaultStartTicks;
    std::vector<SettingsPage> pages_;       // the loaded plug-ins' pages behind the host's wall
    std::vector<Host::OwnerId> pageOwners_;  // whose each page is
    bool refused_ = false;  // a plug-in could not be loaded again
};

}  // namespace Velmora::Sim::Scenario
