#pragma once

// The settings page's chart of one figure over the newest games, drawn with
// Dear ImGui's draw list into the current window.
//
// One bar per game, oldest on the left, green for a win and red for a loss (a
// game whose value is 0 a thin one at the axis, so that its slot never looks
// empty); a line of the rolling average over the game and the ones before it;
// the all-time average as a dashed line; values up the left, dates along the
// bottom. Each bar's column is an invisible item named "bar 1" (leftmost) to
// "bar N": hovering it shows that game's row in a tooltip.

#include <cstddef>

#include "game_row.h"
#include "trend_history.h"

namespace Trends {

inline constexpr std::size_t kRollingSpan = 5;
inline constexpr float kChartHeight = 440.0f;

void drawTrendChart(const TrendHistory& history, Figure figure, std::size_t newest);

}  // namespace Trends
