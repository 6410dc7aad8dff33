/*
 * Console keeps the latest kKeptLines lines, counts all lines written and hands each to an
 * optional sink.
 */
#include "velmora/host.h"

#include <algorithm>

namespace Velmora::Host {

void Console::write(std::string_view line) {
    lines_.emplace_back(line);
    ++written_;
    if (lines_.size() > kKeptLines) {
        lines_.pop_front();
    }
    if (sink_) {
        sink_(lines_.back());
    }
}

std::vector<std::string_view> Console::linesAfter(std::uint64_t mark) const {
    // With written_ 10 and mark 7, the last 3 kept lines; a mark at or past written_ gives none.
    const std::uint64_t after = mark < written_ ? written_ - mark : 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(after, lines_.size()));
    std::vector<std::string_view> lines;
    lines.reserve(count);
    for (auto it = lines_.end() - static_cast<std::ptrdiff_t>(count); it != lines_.end(); ++it) lines.emplace_back(*it);
    return lines;
}

}  // namespace Velmora::Host
