#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Sim {

// The window's size, given and as the window is resized: 320 x 180 to 7680 x 4320.
inline constexpr int kLiveSmallestWidth = 320;
inline constexpr int kLiveSmallestHeight = 180;
inline constexpr int kLiveLargestWidth = 7680;
inline constexpr int kLiveLargestHeight = 4320;

// "WxH" within those bounds; empty for anything else.
std::optional<std::pair<int, int>> liveWindowSize(const std::string& text);

// `velmora-sim live [--plugin PATH]... [--workdir DIR] [--record FILE] [--size WxH] [--frame-stats]`,
// `args` from "live" on: the command line is checked whole (a bad one: a line
// on `err`, status 2) before a display is looked for (none: status 1), then
// the session runs in DIR (live_session.h). Returns the exit status.
int runLiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
