#pragma once

#include <cstdint>
#include <deque>

// The statistics of one game. A plain value: always copied, never shared.
struct GameRecord {
    std::int32_t smallPads = 0;
    std::int32_t bigPads = 0;
    double boostUsed = 0.0;
    char result = '\0';  // 'W' won, 'L' lost; ' ' while a game is in progress

    friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

// Finished games, oldest at the front, newest at the back.
using GameHistory = std::deque<GameRecord>;

// The history never grows past this at a finished game.
inline constexpr std::size_t kMaxHistory = 25;
