#include "sim/live/live_layout.h"

#include "sim/live/live_command.h"

namespace Velmora::Sim {

std::pair<int, int> liveDefaultSize(int usableWidth, int usableHeight) {
    if (usableWidth < kLiveSmallestWidth || usableHeight < kLiveSmallestHeight) return {1280, 720};
    // The widest window, at most the screen's own width, whose screen (16:9) and strips fit the height.
    for (int width = std::min(1920, usableWidth); width > kLiveSmallestWidth; --width) {
        const int height = (width * 9 + 15) / 16 + 2 * liveStripSize(width).strip;
        if (height <= usableHeight) return {width, height};
    }
    return {kLiveSmallestWidth, kLiveSmallestHeight};
}

}  // namespace Velmora::Sim
