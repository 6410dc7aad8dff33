/*
 * Keeps per-figure sums over all held rows and over this session's rows, so either average costs
 * one division; rolling averages are summed afresh each call. add drops the oldest row once
 * kMaxRows are held, subtracting it from the sums before the new row is appended and added.
 * Session rows are treated as the newest, so the session sums lose a row only when every held row
 * is the session's.
 */
#include "trend_history.h"

#include <algorithm>

namespace Trends {
namespace {

double average(std::uint64_t sum, std::size_t count, Figure figure) {
    if (count == 0) return 0.0;
    const double mean = static_cast<double>(sum) / static_cast<double>(count);
    return kFigures[figure].whole ? mean : mean / 1000.0;
}

// A figure as the sums take it: the file's range, whatever a caller passed.
std::uint64_t figureOf(const GameRow& row, std::size_t figure) {
    // The clamp keeps each term non-negative and within the bound the static_assert checks,
    // whatever an addFinished caller passed.
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(row.figures[figure], 0, kLargestThousandths));
}

}  // namespace

void TrendHistory::add(const GameRow& row, bool finished) {
    if (rows_.size() == kMaxRows) {
        const GameRow& oldest = rows_.front();
        // The session's rows are the newest: the oldest is one only when all are.
        const bool oldestIsSession = sessionCount_ == rows_.size();
        for (std::size_t i = 0; i < kFigureCount; ++i) {
            sums_[i] -= figureOf(oldest, i);
            if (oldestIsSession) sessionSums_[i] -= figureOf(oldest, i);
        }
        if (oldestIsSession) --sessionCount_;
        rows_.pop_front();
    }
    rows_.push_back(row);
    for (std::size_t i = 0; i < kFigureCount; ++i) {
        sums_[i] += figureOf(row, i);
        if (finished) sessionSums_[i] += figureOf(row, i);
    }
    if (finished) ++sessionCount_;
}

double TrendHistory::allTimeAverage(Figure figure) const {
    return average(sums_[figure], rows_.size(), figure);
}

double TrendHistory::sessionAverage(Figure figure) const {
    return average(sessionSums_[figure], sessionCount_, figure);
}

double TrendHistory::rollingAverage(std::size_t index, Figure figure, std::size_t span) const {
    // Index 2 with span 5 starts at row 0 and averages 3 rows; index 9 averages rows 5 to 9.
    const std::size_t first = index + 1 >= span ? index + 1 - span : 0;
    std::uint64_t sum = 0;
    for (std::size_t i = first; i <= index; ++i) sum += figureOf(rows_[i], figure);
    return average(sum, index + 1 - first, figure);
}

}  // namespace Trends
