#pragma once

#include <string>
#include <string_view>

#include "stats/game_record.h"

// The statistics file: four lines per game, oldest first, each ending in CR LF:
// boostUsed (6 significant digits, general notation), bigPads, smallPads, result.
// Numbers always use a full stop, whatever the locale.

// The whole file for this history.
std::string formatStatsRecords(const GameHistory& history);

// Appends the complete records of `text` to `history`, the newest kMaxHistory
// of them at most, as StatsReader reads them; returns how many were appended.
std::size_t parseStatsRecords(std::string_view text, GameHistory& history);

// boostUsed as the file writes it: "%g" with a full stop.
std::string formatBoostUsed(double value);
