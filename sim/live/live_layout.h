#pragma once

#include <algorithm>
#include <utility>

#include "sim/live/live_strips.h"
#include "sim/render/letterbox.h"

namespace Velmora::Sim {

// Where things go in the live window: the screen above the strips, and the
// window's size at the start.

// The window's rows above the strips (status, then help while it is shown).
inline int liveScreenArea(int windowWidth, int windowHeight, bool helpShown) {
    return std::max(1, windowHeight - liveStripSize(windowWidth).strip * (helpShown ? 2 : 1));
}

// Where the 1920x1080 screen shows in a live window of that size: scaled to
// fit above the strips, centred.
inline Letterbox liveLetterbox(int windowWidth, int windowHeight, bool helpShown) {
    return letterboxOf(1920, 1080, windowWidth, liveScreenArea(windowWidth, windowHeight, helpShown));
}

// The window's size at the start when --size does not set it, for a display
// whose usable area (without its panels) is that large: the screen at scale 1
// with both strips under it where that fits, else at the largest scale that
// fits; never under the smallest size a window may have.
std::pair<int, int> liveDefaultSize(int usableWidth, int usableHeight);

}  // namespace Velmora::Sim
