#pragma once

// The finished matches, oldest first, with the sums that the page's averages
// need kept up to date as rows come and go.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "game_row.h"

namespace Trends {

class TrendHistory {
public:
    // The file and the history keep the newest rows up to this many.
    static constexpr std::size_t kMaxRows = 10'000;
    static_assert(kLargestThousandths > 0 && kMaxRows <= UINT64_MAX / static_cast<std::uint64_t>(kLargestThousandths),
                  "the sums of the rows held must not overflow");

    // Appends a row read from the file; the oldest goes beyond kMaxRows. Its
    // figures are within the file's range (0 to kLargestThousandths).
    void addStored(const GameRow& row) { add(row, false); }
    // Appends the row of a match finished since the plug-in was loaded.
    void addFinished(const GameRow& row) { add(row, true); }

    const std::deque<GameRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Matches finished since load that are still held.
    std::size_t sessionCount() const { return sessionCount_; }

    // Averages over every row held and over this session's; 0 when there is none.
    double allTimeAverage(Figure figure) const;
    double sessionAverage(Figure figure) const;

    // The mean of `figure` over row `index` and up to `span - 1` rows before it.
    double rollingAverage(std::size_t index, Figure figure, std::size_t span) const;

private:
    void add(const GameRow& row, bool finished);

    std::deque<GameRow> rows_;
    std::size_t sessionCount_ = 0;  // the newest rows are the session's
    // Exact: no figure is negative or beyond kLargestThousandths, and
    // kMaxRows of the largest stay below 2^64.
    std::array<std::uint64_t, kFigureCount> sums_{};
    std::array<std::uint64_t, kFigureCount> sessionSums_{};
};

}  // namespace Trends
