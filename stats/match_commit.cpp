#include "plugin/Quellix.h"
#include "stats/atomic_file.h"
#include "stats/stats_format.h"

void Quellix::onMatchEnded(const std::string& eventName) {
    // Loaded in the middle of a match: read the stored games first, or this
    // save would replace them and the later first reading would add them
    // behind the game already held.
    onMainMenuAdded(eventName);

    if (currentGame.result != 'W') {
        currentGame.result = 'L';
    }
    appendGame(currentGame);
    refreshAverages();
    saveStats(statsFileName, gameHistory);
    cvarManagerPtr->log("Game Stats Saved");
}

void Quellix::onMainMenuAdded(const std::string&) {
    if (statsLoaded) {
        return;
    }
    statsLoaded = true;
    loadStats(statsFileName, gameHistory);
    refreshAverages();
}

void Quellix::saveStats(std::string fileName, const GameHistory& history) {
    if (!replaceFileAtomically(fileName, formatStatsRecords(history))) {
        cvarManagerPtr->log("Could not open requested file.....");
    }
}

void Quellix::loadStats(std::string fileName, GameHistory& history) {
    std::string contents;
    if (!readWholeFile(fileName, contents)) {
        cvarManagerPtr->log("Could not open requested file..... Usually means first time startup so file hasn't been made yet");
        return;
    }
    parseStatsRecords(contents, history);
}
