#include "plugin/Quellix.h"
#include "stats/stats_format.h"
#include "stats/stats_reader.h"
#include "velmora/safe_file.h"

namespace {

const char* const kCannotRead =
    "Could not open requested file..... Usually means first time startup so file hasn't been made yet";
const char* const kCannotWrite = "Could not open requested file.....";

// A file of 25 games takes one read; small enough for any thread's stack.
constexpr std::size_t kReadChunk = 16 * 1024;

// A host callback must not throw, not even when the console cannot take a line.
void logQuietly(const CVarManagerWrapper& console, const char* line) noexcept {
    try {
        console.log(line);
    } catch (...) {
    }
}

// Keeps the file that could not be read whole as NAME.bak before it is saved
// over. False when it could not be kept: then it must not be saved over, and
// the console says which file and why, in one line.
bool keepUnreadFile(const CVarManagerWrapper& console, const std::string& fileName) {
    const std::string kept = fileName + ".bak";
    const Velmora::SafeFile::Keeping keeping = Velmora::SafeFile::keepBeforeReplacing(fileName, kept);
    if (keeping.kept) console.log(fileName + " could not be read whole: kept it as " + kept);
    if (!keeping.mayReplace) {
        console.log(fileName + " could not be read whole and cannot be kept as " + kept + " (" +
                    Velmora::SafeFile::describe(keeping.why) + "): not saving over it");
    }
    return keeping.mayReplace;
}

}  // namespace

void Quellix::onMatchEnded(const std::string& eventName) {
    // Loaded in the middle of a match: read the stored games first, or this
    // save would replace them and the later first reading would add them
    // behind the game already held.
    onMainMenuAdded(eventName);

    if (currentGame.result != 'W') {
        currentGame.result = 'L';
    }
    try {
        appendGame(currentGame);
        refreshAverages();
        saveStats(statsFileName, gameHistory);
    } catch (...) {
        // Out of memory: as a file that cannot be written; the next match tries again.
        logQuietly(*cvarManagerPtr, kCannotWrite);
    }
    logQuietly(*cvarManagerPtr, "Game Stats Saved");
}

void Quellix::onMainMenuAdded(const std::string&) {
    if (statsLoaded) {
        return;
    }
    statsLoaded = true;
    const std::size_t held = gameHistory.size();
    try {
        loadStats(statsFileName, gameHistory);
        refreshAverages();
    } catch (...) {
        // Out of memory: as a file that cannot be read, which the next save keeps aside.
        while (gameHistory.size() > held) gameHistory.pop_back();
        backUpStatsBeforeSave = true;
        logQuietly(*cvarManagerPtr, kCannotRead);
        try {
            refreshAverages();
        } catch (...) {
        }
    }
}

void Quellix::saveStats(std::string fileName, const GameHistory& history) {
    const std::string text = formatStatsRecords(history);
    if (backUpStatsBeforeSave) {
        if (!keepUnreadFile(*cvarManagerPtr, fileName)) {
            cvarManagerPtr->log(kCannotWrite);
            return;
        }
        backUpStatsBeforeSave = false;
    }
    if (!Velmora::SafeFile::replace(fileName, text).ok()) {
        cvarManagerPtr->log(kCannotWrite);
    }
}

void Quellix::loadStats(std::string fileName, GameHistory& history) {
    Velmora::SafeFile::Reader file;
    Velmora::SafeFile::Result result = file.open(fileName);
    StatsReader reader;
    char chunk[kReadChunk];
    while (result.ok()) {
        std::size_t count = 0;
        result = file.read(chunk, sizeof chunk, count);
        if (!result.ok()) break;
        if (count == 0) {
            reader.finish();
            break;
        }
        if (!reader.feed(std::string_view(chunk, count))) break;
    }
    if (!result.ok()) {
        // A file that is there but cannot be read may hold games: the next
        // save keeps it aside. A missing one is the first start.
        backUpStatsBeforeSave = !result.missing();
        cvarManagerPtr->log(kCannotRead);
        return;
    }
    backUpStatsBeforeSave = !reader.readWhole();
    reader.appendNewestTo(history);
}
