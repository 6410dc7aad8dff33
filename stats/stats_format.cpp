/*
 * Writes the history as the four-line-per-game stats text, in deque order, and reads such text
 * back through a StatsReader.
 */
#include "stats/stats_format.h"

#include <charconv>

#include "stats/stats_reader.h"

std::string formatBoostUsed(double value) {
    char buffer[64];
    // Six significant digits, locale-independent: 12.3456789 becomes "12.3457", and 0.5 stays
    // "0.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string formatStatsRecords(const GameHistory& history) {
    std::string text;
    text.reserve(history.size() * 32);
    const auto line = [&text](std::string_view value) {
        text += value;
        text += "\r\n";
    };
    for (const GameRecord& game : history) {
        line(formatBoostUsed(game.boostUsed));
        line(std::to_string(game.bigPads));
        line(std::to_string(game.smallPads));
        line(std::string_view(&game.result, 1));
    }
    return text;
}

std::size_t parseStatsRecords(std::string_view text, GameHistory& history) {
    StatsReader reader;
    // finish runs only when feed has not stopped. Either way, the records completed before the end
    // or the stop are appended.
    if (reader.feed(text)) reader.finish();
    const std::size_t before = history.size();
    reader.appendNewestTo(history);
    return history.size() - before;
}
