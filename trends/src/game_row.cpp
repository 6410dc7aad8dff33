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
    // Far beyond any figure a match can reach; a negative one would be a fault
    // of the figures, which the file could not read back.
    constexpr double kLimit = static_cast<double>(kLargestThousandths);
    if (std::isnan(value)) return 0;
    const double scaled = std::clamp(value * 1000.0, 0.0, kLimit);
    return static_cast<std::int64_t>(std::llround(scaled));
}

}  // namespace Trends
