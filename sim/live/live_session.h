#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim {

struct LiveOptions {
    std::vector<std::string> pluginPaths;  // absolute, in load order
    std::string recordPath;                // empty: no recording
    int width = 0;                         // the window's size at the start; 0: liveDefaultSize (live_layout.h)
    int height = 0;
    bool frameStats = false;
    bool watch = false;                    // --watch: a library rebuilt is loaded again (library_watch.h)
};

// `velmora-sim live`: a window where a person plays the game with the
// keyboard and the plug-ins work as in a game, on one thread.
//
// The session runs the game's part through the game driver (game_driver.h)
// as `play` does, on a virtual wall clock that starts at the real time of the
// start and moves in whole steps of 1/40 s (LivePacer) as real time passes:
// keys act between steps, the pointer drives the screen's settings window
// through Dear ImGui's SDL2 platform backend, and each frame shows the
// screen (game view, overlay, settings window) scaled to fit the window, with
// a status strip and a help strip under it; a frame that would show what the
// window shows already is neither drawn nor shown (Screen::windowFrame), and
// one that differs only where it differs. Console lines go to `out` as
// `play` writes them. With a recordPath, what the game did is saved as a
// scenario at the end (scenario_recorder.h).
//
// The backquote opens the console (console_pane.h, console_input.h) over the
// bottom third of the screen: the console log, and a command line whose
// lines run as scenario commands (console_commands.h) at the next step's
// edge, as keys do. While it is open it has the keyboard (F2 and F12 act,
// Space's release stops the boost); the backquote or Escape closes it. The
// settings of the variables registered to be saved are kept in velmora.cfg
// in the working folder (saved_settings.h), as `play` keeps them.
//
// F5 loads every loaded plug-in again from its file (GameDriver::reload),
// settings kept; every given one when none is loaded. With `watch`, a
// plug-in whose library changed and has then been still for half a second
// is loaded again the same way (loaded, when it was not). A library that
// cannot be loaded leaves its plug-in unloaded, told in one line on `err`,
// and the session goes on; its next change tries again. Both are recorded
// as `reload` (or `load`) lines.
//
// Returns the exit status: 0 when the person quit (Escape, closing the
// window, SIGINT, SIGTERM or SIGHUP) and all went well; 1 when the window
// could not be made, a plug-in could not be loaded, or a plug-in failed (each
// reason a line on `err`).
// The caller has checked that there is a display, and is in the working
// folder.
int runLiveSession(const LiveOptions& options, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
