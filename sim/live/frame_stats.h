#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace Velmora::Sim {

// "N, median X ms, p99 Y ms" of frames' work in milliseconds: each figure the
// frame at that rank (nearest rank) of the sorted frames.
inline std::string workFigures(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) {
        if (milliseconds.empty()) return 0.0;
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(milliseconds.size() - 1) + 0.5);
        return milliseconds[std::min(index, milliseconds.size() - 1)];
    };
    return fmt::format("{}, median {:.2f} ms, p99 {:.2f} ms", milliseconds.size(), at(0.5), at(0.99));
}

// "frames N, median X ms, p99 Y ms; drawn D, median X ms, p99 Y ms": every
// frame, then those that drew a new picture (the others rest).
inline std::string frameStatsLine(const std::vector<double>& every, const std::vector<double>& drawn) {
    return "frames " + workFigures(every) + "; drawn " + workFigures(drawn);
}

}  // namespace Velmora::Sim
