#include "game_row.h"

#include <algorithm>
#include <cmath>

namespace Trends {

std::string_view modeName(GameMode mode) {
    switch (mode) {
        case GameMode::Online: return "online";
        case GameMode::Freeplay: return "freeplay";
        case GameMode::Offline: break;
    }
    return "offline";
}

std::optional<GameMode> modeNamed(std::string_view name) {
    for (const GameMode mode : {GameMode::Online, GameMode::Freeplay, GameMode::Offline}) {
        if (name == modeName(mode)) return mode;
    }
    return std::nullopt;
}

std::int64_t toThousandths(double value) {
    // The largest the file reads back (below 10^12 units), far beyond any
    // figure a match can reach.
    constexpr double kLimit = 999'999'999'999'999.0;
    if (std::isnan(value)) return 0;
    const double scaled = std::clamp(value * 1000.0, -kLimit, kLimit);
    return static_cast<std::int64_t>(std::llround(scaled));
}

}  // namespace Trends
