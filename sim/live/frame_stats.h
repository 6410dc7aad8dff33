#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace Velmora::Sim {

// "frames N, median X ms, p99 Y ms" of the frames' work in milliseconds:
// each figure the frame at that rank (nearest rank) of the sorted frames.
inline std::string frameStatsLine(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) {
        if (milliseconds.empty()) return 0.0;
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(milliseconds.size() - 1) + 0.5);
        return milliseconds[std::min(index, milliseconds.size() - 1)];
    };
    return fmt::format("frames {}, median {:.2f} ms, p99 {:.2f} ms", milliseconds.size(), at(0.5), at(0.99));
}

}  // namespace Velmora::Sim
