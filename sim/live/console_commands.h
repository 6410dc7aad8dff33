#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/loader/plugin_loader.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario_player.h"
#include "sim/session/game_driver.h"
#include "velmora/host.h"

namespace Velmora::Sim {

// What a line typed into the console did.
struct ConsoleOutcome {
    // It was a command, and did what it says: a recording writes it down as
    // it was typed. A command that failed did nothing that a replay needs.
    bool succeeded = false;
    std::vector<std::string> output;  // what it printed, as `play` prints it ("[page] ...")
    std::vector<std::string> errors;  // why it failed, each a reason in words
    bool refused = false;             // a plug-in library could not be loaded again
};

// Runs the lines typed into live's console as scenario commands, one at a
// time, over the session's own game (its game driver, plug-ins and screen):
// the same parser and player as `play`, with the same errors, the parser
// told where the session stands (the wall clock; which plug-ins are loaded).
//
// The commands that act with the pointer (mouse, click, tick, untick,
// choose, slide, drag, scroll, hover, page) are refused: the window's pointer is
// the person's own. The host's safe point is the caller's: a plug-in that a
// command made faulty is left for the session to unload and report.
class ConsoleCommands {
public:
    // `pluginPaths`: what the command line gave, in load order.
    ConsoleCommands(Host::HostState& host, PluginLoader& loader, GameDriver& game, Screen& screen,
                    std::vector<std::string> pluginPaths);

    ConsoleOutcome run(std::string_view line);

    // The words that may start where a word of a line starts, after
    // `before`: command names first, then for some commands their
    // arguments: variable names (set, unset, expect value, expect missing),
    // plug-in names (load, unload), and fixed choices (show, mode, car...).
    std::vector<std::string> candidates(std::string_view before) const;

private:
    Host::HostState& host_;
    PluginLoader& loader_;
    GameDriver& game_;
    std::vector<std::string> pluginNames_;  // libraryNameOf each path
    std::ostringstream out_;
    std::ostringstream err_;
    Scenario::Player player_;
};

}  // namespace Velmora::Sim
