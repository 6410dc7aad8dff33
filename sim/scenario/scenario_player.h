#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/session/game_driver.h"
#include "sim/loader/plugin_loader.h"
#include "sim/render/screen.h"
#include "sim/render/screen_driver.h"
#include "sim/scenario/scenario.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

// Runs a checked scenario against a host whose plug-ins are already loaded:
// each command of the game is a call of the game driver (game_driver.h), on
// the virtual wall clock, which it switches on and sets to
// 2026-01-01T00:00:00Z at the start of every run (switching the system clock
// back afterwards is the caller's business).
//
// `wait S` is GameDriver::wait with T, S in 100 ns ticks, and n = round(S x
// 120) vehicle-input events (waitOf).
//
// `load`, `unload` and `reload` act on the plug-ins of `pluginPaths` (what
// the command line gave, in load order), named by their libraryNameOf:
// `unload` unloads every loaded one, the last loaded first; `load` loads
// every one not loaded, in the order given, after those still loaded;
// `reload` does both to every loaded one, from its file as it is on disk now
// (GameDriver::reload); with a name, each acts on that plug-in alone. `show
// page` prints each page, in load order, under a line "[page] == TITLE ==".
// The settings window shows one tab for each plug-in with a page, in load
// order (Screen); `page "TITLE"` shows one (ScreenDriver::showPage).
//
// `expect` lines check what has happened so far (Expect in scenario.h,
// expectations.h); one that does not hold is a failure of its step, reported
// as FILE:LINE: expected ..., got ..., and the run goes on. `expect console`
// looks at the console lines logged after the line that this player's
// previous `expect console` found, or since the host started (as far as the
// console still keeps them: its last 10,000), and the next looks after the
// one it finds: a run of them checks lines in the order they were logged,
// those of one step included. `expect no console` looks at the same lines.
// A check costs what it looks at: the console's lines are looked at where
// the console keeps them (Console::linesAfter), and the pages' lines are
// drawn once for a run of `expect page` lines, again after any step that is
// not a check (or a check that runs frames, `expect item`).
class Player {
public:
    // A player with a game driver of its own over the host's plug-ins.
    Player(Host::HostState& host, PluginLoader& loader, Screen& screen, std::vector<std::string> pluginPaths,
           std::ostream& out, std::ostream& err);
    // A player over a session's own driver (live's), which must outlive it:
    // steps run one at a time with runStep act on that session's game.
    Player(Host::HostState& host, GameDriver& game, Screen& screen, std::ostream& out, std::ostream& err);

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

    // Runs one step of `script` on its own, then the host's safe point, as
    // run() does for each (without switching the clock on or setting it):
    // true when nothing failed. `refused()` then tells whether a plug-in could
    // not be loaded again.
    bool runStep(const Script& script, const Step& step);
    bool refused() const { return refused_; }
    // Runs one step without the safe point: for a caller that holds its own
    // (live's console, whose plug-in faults are the session's). True when the
    // step did what it says; its failures go to `err` as runStep's.
    bool perform(const Script& script, const Step& step) {
        refused_ = false;
        pageLines_.reset();  // the session's game went on since the last step
        return act(script, step);
    }

private:
    bool act(const Script& script, const Step& step);
    bool check(const Script& script, const Step& step, const Expect& expect);
    bool settle(const Script& script, int line);
    void renderFrame();
    // What `show page` prints of every page (without "[page] "), drawn once until a step changes the state.
    const std::vector<std::string>& pageLines();
    ScreenDriver driver();

    Host::HostState& host_;
    std::unique_ptr<GameDriver> ownGame_;  // null over a session's driver
    GameDriver& game_;                     // the game's part
    Screen& screen_;
    std::ostream& out_;
    std::ostream& err_;
    bool refused_ = false;  // a plug-in could not be loaded again
    // The console lines written up to the one the last `expect console` found, and its line (0: none yet).
    std::uint64_t consoleMark_ = 0;
    int consoleMarkLine_ = 0;
    // The pages' lines as the state after the last step that was not a check draws them; none: to be drawn.
    std::optional<std::vector<std::string>> pageLines_;
};

}  // namespace Velmora::Sim::Scenario
