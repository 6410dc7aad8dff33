/*
 * Keeps the plugin's rolling game history and derives averages from its newest games. appendGame
 * caps the deque at kMaxHistory, and computeAverages averages the last gamesToTrack records.
 * computeResultAverages first keeps only the records with one result and stores their count.
 * refreshAverages recomputes the win, loss and overall averages from gameHistory.
 */
#include "plugin/Quellix.h"

GameRecord Quellix::computeAverages(const GameHistory& history) {
    GameRecord averages{};
    if (history.empty()) {
        return averages;
    }
    // The newest min(size, gamesToTrack) games, walked from the back: with 25 held and
    // gamesToTrack 10, these are games 16 to 25.
    const std::size_t tracked =
        history.size() < static_cast<std::size_t>(gamesToTrack) ? history.size() : static_cast<std::size_t>(gamesToTrack);
    // Wide sums: counts read from an edited file may be large, and their
    // average always fits again.
    std::int64_t smallPads = 0;
    std::int64_t bigPads = 0;
    double boostUsed = 0.0;
    auto game = history.rbegin();
    for (std::size_t i = 0; i < tracked; ++i, ++game) {
        smallPads += game->smallPads;
        bigPads += game->bigPads;
        boostUsed += game->boostUsed;
    }
    const auto count = static_cast<std::int64_t>(tracked);
    // Integer division truncates: big pads of 7 and 8 average to 7.
    averages.smallPads = static_cast<std::int32_t>(smallPads / count);
    averages.bigPads = static_cast<std::int32_t>(bigPads / count);
    averages.boostUsed = boostUsed / static_cast<double>(count);
    return averages;
}

GameRecord Quellix::computeResultAverages(char outcome, GameHistory history) {
    if (history.empty()) {
        return GameRecord{};
    }
    const std::size_t tracked =
        history.size() < static_cast<std::size_t>(gamesToTrack) ? history.size() : static_cast<std::size_t>(gamesToTrack);
    GameHistory matching;
    auto game = history.rbegin();
    for (std::size_t i = 0; i < tracked; ++i, ++game) {
        if (game->result == outcome) {
            matching.push_back(*game);
        }
    }
    if (outcome == 'W') {
        winCount = static_cast<std::int32_t>(matching.size());
    } else if (outcome == 'L') {
        lossCount = static_cast<std::int32_t>(matching.size());
    }
    // matching never holds more than tracked games, so computeAverages averages every one of them.
    return computeAverages(matching);
}

void Quellix::refreshAverages() {
    winAverages = computeResultAverages('W', gameHistory);
    lossAverages = computeResultAverages('L', gameHistory);
    overallAverages = computeAverages(gameHistory);
}

void Quellix::appendGame(GameRecord record) {
    while (gameHistory.size() >= kMaxHistory) {
        gameHistory.pop_front();
    }
    gameHistory.push_back(record);
}
