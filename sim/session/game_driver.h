#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/session/game_events.h"
#include "sim/loader/plugin_loader.h"
#include "sim/render/screen.h"
#include "velmora/host.h"

namespace Velmora::Sim {

// The game's part of a session, as velmora-sim plays it: the local car and
// its tank, the virtual wall clock, the events the game raises with their
// parameter blocks, the phases the game view shows, and the plug-ins loaded
// and unloaded by name. `play` maps scenario commands onto it and `live` maps
// keys onto it, so that a session recorded live plays back the same.
//
// Time passes only through wait(): n vehicle-input events over T ticks, event
// i (1..n) at start + T*i/n (an integer division, so that the last falls
// exactly at start + T whatever T is); before each the world advances to its
// time (the tank drains while the car boosts) and the clock is set to it.
// When n is 0 the world and the clock move by T without an event. Waiting j
// times 250000 ticks with 3j events (j fortieths of a second) puts event i at
// start + 83333i + floor(i/3), however the j are split between calls.
//
// A wait costs its work, not its hours: inputs that nothing hooks (no plug-in,
// or only faulty ones, EventBus::isHeard) while the world stands still (the
// car does not boost, or boosts at no cost) are left out, and the clock goes
// straight to where the last of them would have put it. Nothing else happens
// at an input, and no plug-in runs meanwhile, so every console line, file,
// page and value a plug-in can see is what raising each of them gives. While
// a plug-in hooks the event (Quellix does, from its load on), every input is
// raised: its callback may count them. Outside a match (the main menu, a match
// over; freeplay has no match and drives the car all the time) the game drives
// no car and raises no input: a boost there still drains the tank tick by
// tick, and time that stands still costs nothing.
//
// The plug-ins are those of `pluginPaths` (the command line's, in load
// order), named by their libraryNameOf. Their settings pages (pages()) are
// kept up to date as they come and go; a page's title is asked once per load.
class GameDriver {
public:
    GameDriver(Host::HostState& host, PluginLoader& loader, std::vector<std::string> pluginPaths);

    Host::SimulatedGame& game() { return host_.game; }
    const GameEvents& events() const { return events_; }

    // ---- the wall clock

    // Switches the process's wall clock to the virtual one, at `ticks`.
    void startClock(std::int64_t ticks);
    // Where the clock stands.
    std::int64_t now() const { return now_; }
    // Sets the clock: no time passes, nothing else moves.
    void setClock(std::int64_t ticks);
    // `ticks` pass with `inputs` vehicle-input events of the local car, as above.
    void wait(std::int64_t ticks, std::int64_t inputs);

    // ---- what the game raises, now

    // The event, with an empty parameter block; the game view shows the phase
    // it begins (a match start or a countdown: the countdown; the main menu;
    // the match's end).
    void fire(Host::EventId event);
    // The car starts or stops boosting: two activation events, as the game raises them.
    void boost(bool on);
    // A pad giving `amount` is taken, by the local car (whose tank it fills, to
    // 100 at most) or by another car.
    void pickup(float amount, bool byLocalCar);
    // One vehicle-input event, its caller the local car or another one; no time passes.
    void vehicleInput(bool byLocalCar);
    // A stat event of that name for the local player.
    void stat(const std::string& name);

    // ---- what just happened, as a person would be told

    // Called, when set, with a few words for each thing of note the game does:
    // "small pad +12", "big pad +100", "pad at full tank" (the tank could not
    // rise), "another car's pad", "WIN" (the stat event), "tank empty" (a
    // boost drained it).
    void onNews(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }
    // Whether the local player won the match in play or just over: a "Win"
    // stat event since the match began.
    bool won() const { return won_; }

    // ---- the plug-ins

    // Unloads every loaded plug-in, the last loaded first (`name` empty), or
    // the one of that name. Empty when it did that, else why not.
    std::string unload(const std::string& name);
    // Loads every given plug-in not loaded, in the order given (`name`
    // empty), or the one of that name. Empty when it did that, else why not;
    // `refused` tells that a library could not be loaded at all.
    std::string load(const std::string& name, bool& refused);
    // Unloads every loaded plug-in (`name` empty) or the one of that name,
    // and loads it again from its file as it is on disk now: what a rebuild
    // wrote is what runs. Its settings are kept: its variables outlive the
    // unload, and each that the new load watches (a change callback) is set
    // again to the value it kept, as `set` sets it, so that what the plug-in
    // mirrors of them agrees with them (a plain load leaves them unheard, as
    // the host does). A plug-in reloaded alone comes back after those still loaded;
    // all of them come back in the order given. Empty when it did that, else
    // why not (the first that could not be loaded); `refused` tells that a
    // library could not be loaded again, and it is then left unloaded while
    // the others load.
    std::string reload(const std::string& name, bool& refused);
    // Whether any given plug-in is loaded.
    bool anyLoaded() const { return loader_.isLoaded(); }

    // The loaded plug-ins' pages, in load order.
    const std::vector<SettingsPage>& pages() const { return pages_; }
    // Asks the pages again of the plug-ins loaded now (after loading or unloading outside the driver).
    void refreshPages();

    // The host's safe point: unloads the plug-ins that turned faulty and
    // returns the faults since the last call, oldest first.
    std::vector<std::string> settle();

private:
    Host::HostState& host_;
    PluginLoader& loader_;
    std::vector<std::string> pluginPaths_;
    GameEvents events_;
    std::int64_t now_ = 0;
    std::vector<SettingsPage> pages_;        // the loaded plug-ins' pages behind the host's wall
    std::vector<Host::OwnerId> pageOwners_;  // whose each page is
    std::function<void(const std::string&)> tell_;
    bool won_ = false;

    void tell(const std::string& news) const {
        if (tell_) tell_(news);
    }
    // Sets each variable that `owner` watches to the value it holds, its change callbacks run.
    void resetWatchedVariables(Host::OwnerId owner);
    // The world advances `ticks`; a tank that a boost drains to empty is told.
    void advance(std::int64_t ticks);
};

}  // namespace Velmora::Sim
