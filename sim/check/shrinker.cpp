#include "sim/check/shrinker.h"

#include <algorithm>

#include "sim/check/sequence_generator.h"

namespace Velmora::Sim::Check {

ShrinkResult shrink(std::vector<std::string> lines, int atLine, const StillFails& stillFails, std::size_t mostTries) {
    ShrinkResult result;
    const auto tryLines = [&](const std::vector<std::string>& candidate) {
        if (result.tries >= mostTries) return false;
        ++result.tries;
        return stillFails(candidate);
    };

    // What follows the line the fault showed at is not needed, most likely.
    if (atLine > 0 && static_cast<std::size_t>(atLine) < lines.size()) {
        std::vector<std::string> head(lines.begin(), lines.begin() + atLine);
        if (tryLines(head)) lines = std::move(head);
    }

    // Pieces of the sequence, halves first, then ever smaller pieces down to single lines.
    std::size_t pieces = 2;
    while (lines.size() >= 2 && result.tries < mostTries) {
        const std::size_t size = (lines.size() + pieces - 1) / pieces;
        bool dropped = false;
        // From the end: later lines depend on earlier ones more often than the other way round.
        for (std::size_t piece = pieces; piece-- > 0;) {
            const std::size_t start = piece * size;
            if (start >= lines.size()) continue;
            const std::size_t end = std::min(lines.size(), start + size);
            std::vector<std::string> rest(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start));
            rest.insert(rest.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
            if (tryLines(rest)) {
                lines = std::move(rest);
                dropped = true;
            }
        }
        if (dropped) {
            pieces = std::max<std::size_t>(2, pieces - 1);
            continue;
        }
        if (size <= 1) break;
        pieces = std::min(lines.size(), pieces * 2);
    }
    if (lines.size() == 1 && result.tries < mostTries && tryLines({})) lines.clear();

    // Simpler values of what stays.
    for (std::size_t i = 0; i < lines.size() && result.tries < mostTries; ++i) {
        for (const std::string& simpler : simplerLines(lines[i])) {
            std::vector<std::string> candidate = lines;
            candidate[i] = simpler;
            if (tryLines(candidate)) {
                lines = std::move(candidate);
                break;
            }
        }
    }
    result.lines = std::move(lines);
    return result;
}

}  // namespace Velmora::Sim::Check
