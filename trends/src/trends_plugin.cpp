#include "trends_plugin.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <cerrno>

#include "trends_file.h"
#include "utc_time.h"
#include "velmora/plugin_entry.h"

// The version is the project's (trends/CMakeLists.txt), as the DLL's resource says.
VELMORA_PLUGIN(QuellixTrends, "Quellix Trends");

namespace {

const char* const kMatchStart = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";
const char* const kVehicleInput = "Function TAGame.Car_TA.SetVehicleInput";
const char* const kPadPickedUp = "Function TAGame.VehiclePickup_TA.EventPickedUp";
const char* const kStatEvent = "Function TAGame.GFxHUD_TA.HandleStatEvent";
const char* const kMatchEnded = "Function TAGame.GameEvent_Soccar_TA.EventMatchEnded";

std::string reasonOf(const Trends::FileOutcome& outcome) {
    return Velmora::SafeFile::describe(outcome);
}

}  // namespace

void QuellixTrends::onLoad() {
    registerOverlaySettings();
    loadHistory();

    gameWrapperPtr->HookEvent(kMatchStart, [this](const std::string&) { onMatchStart(); });
    gameWrapperPtr->HookEvent(kVehicleInput, [this](const std::string&) { onVehicleInput(); });
    gameWrapperPtr->HookEventWithCallerPost<ActorWrapper>(
        kPadPickedUp, [this](ActorWrapper caller, void*, const std::string&) { onPadPickup(caller); });
    gameWrapperPtr->HookEventWithCallerPost<ServerWrapper>(
        kStatEvent, [this](ServerWrapper, void* params, const std::string&) { onStatEvent(params); });
    gameWrapperPtr->HookEvent(kMatchEnded, [this](const std::string&) { onMatchEnded(); });
    gameWrapperPtr->RegisterDrawable([this](CanvasWrapper canvas) { renderOverlay(canvas); });
}

void QuellixTrends::onUnload() {
    // Nothing to save: the file was saved at the last match end, and a match
    // still running has no row yet.
}

void QuellixTrends::log(std::string_view text) const noexcept {
    // A console line that cannot be made (out of memory) is not worth a fault.
    try {
        cvarManagerPtr->log(std::string("Quellix Trends: ").append(text));
    } catch (...) {
    }
}

void QuellixTrends::loadHistory() {
    Trends::LoadOutcome loaded;
    try {
        loaded = Trends::loadTrendsFile(Trends::kTrendsFileName, history_);
    } catch (const std::exception&) {  // out of memory: what was read stays
        loaded.file = Velmora::SafeFile::fromSystemError(ENOMEM);
    }
    if (loaded.file.problem == Velmora::SafeFile::Problem::TooLarge) {
        log(std::string("cannot read ") + Trends::kTrendsFileName + " whole: it is larger than " +
            std::to_string(Trends::kLargestTrendsFile >> 20) + " MiB; the rows before count");
    } else if (!loaded.file.ok() && !loaded.file.missing()) {
        log(std::string("cannot read ") + Trends::kTrendsFileName + ": " + reasonOf(loaded.file));
    }
    keepFileBeforeSave_ =
        (!loaded.file.ok() && !loaded.file.missing() && !loaded.file.notRegular()) || loaded.malformed > 0;
    rewriteBeforeAppend_ = loaded.lastLineCut;
    fileRows_ = loaded.rows;
    log("loaded " + std::to_string(history_.size()) + " games");
    if (loaded.malformed > 0) {
        log("skipped " + std::to_string(loaded.malformed) + " malformed rows of " + Trends::kTrendsFileName);
    }
}

void QuellixTrends::saveHistory() {
    const std::string name = Trends::kTrendsFileName;
    if (keepFileBeforeSave_) {
        const std::string kept = name + ".bak";
        const Velmora::SafeFile::Keeping keeping = Velmora::SafeFile::keepBeforeReplacing(name, kept, Trends::kLargestTrendsFile);
        if (keeping.kept) log(name + " was not read whole: kept it as " + kept);
        if (!keeping.mayReplace) {
            // Nothing of it may be lost: the game stays held, and the next match end tries again.
            log(name + " was not read whole and cannot be kept as " + kept + " (" + reasonOf(keeping.why) +
                "): not saving over it");
            return;
        }
        keepFileBeforeSave_ = false;
        // From the file as it is now, its broken rows left out (they are in
        // the copy), so that rows another game appended since the load stay;
        // from what is held when it cannot be read.
        if (!compactFile(true)) rewriteFile();
        return;
    }
    const std::size_t compactAt = Trends::TrendHistory::kMaxRows + Trends::TrendHistory::kMaxRows / 10;
    if ((rewriteBeforeAppend_ || fileRows_ + unsavedRows_ > compactAt) && compactFile(false)) return;

    Trends::FileOutcome appended;
    try {
        appended = Trends::appendTrendsRows(name, history_, unsavedRows_, saveScratch_);
        if (appended.missing()) {
            // No file yet: made with every row held, unless another game made it meanwhile.
            bool created = false;
            appended = Trends::createTrendsFile(name, history_, saveScratch_, created);
            if (appended.ok() && created) {
                unsavedRows_ = 0;
                fileRows_ = history_.size();
                return;
            }
            if (appended.ok()) appended = Trends::appendTrendsRows(name, history_, unsavedRows_, saveScratch_);
        }
    } catch (const std::exception&) {
        appended = Velmora::SafeFile::fromSystemError(ENOMEM);
    }
    if (appended.ok()) {
        fileRows_ += unsavedRows_;
        unsavedRows_ = 0;
    } else if (appended.missing() || appended.notRegular()) {
        // A link to nothing, a folder on the way missing, or something the
        // safe save refuses in its own words.
        rewriteFile();
    } else {
        log("cannot save " + name + ": " + reasonOf(appended));
    }
}

bool QuellixTrends::rewriteFile() {
    const std::string name = Trends::kTrendsFileName;
    Trends::FileOutcome saved;
    try {
        saved = Trends::saveTrendsFile(name, history_, saveScratch_);
    } catch (const std::exception&) {
        saved = Velmora::SafeFile::fromSystemError(ENOMEM);
    }
    if (!saved.ok()) {
        log("cannot save " + name + ": " + reasonOf(saved));
        return false;
    }
    unsavedRows_ = 0;
    fileRows_ = history_.size();
    rewriteBeforeAppend_ = false;
    return true;
}

bool QuellixTrends::compactFile(bool skippedRowsAreKept) {
    const std::string name = Trends::kTrendsFileName;
    try {
        // Held from the read to the rename: another game's row appended in
        // between would go to the file this one replaces, and be lost.
        // A turn held past its wait by something else is passed by, as appends pass it by.
        Velmora::SafeFile::Turn turn;
        if (const Velmora::SafeFile::Result took = turn.take(name); took.missing() || took.notRegular()) return false;
        Trends::TrendHistory now;
        const Trends::LoadOutcome loaded = Trends::loadTrendsFile(name, now);
        // Only a file read whole is written again; else the rows go on being appended.
        if (!loaded.file.ok() || (loaded.malformed > 0 && !skippedRowsAreKept)) return false;
        const auto& rows = history_.rows();
        for (auto row = rows.end() - static_cast<std::ptrdiff_t>(unsavedRows_); row != rows.end(); ++row) {
            now.addStored(*row);
        }
        const Trends::FileOutcome saved = Trends::saveTrendsFile(name, now, saveScratch_);
        if (!saved.ok()) {
            log("cannot save " + name + ": " + reasonOf(saved));
            return true;
        }
        unsavedRows_ = 0;
        fileRows_ = now.size();
        rewriteBeforeAppend_ = false;
        return true;
    } catch (const std::exception&) {
        return false;  // out of memory: appending needs none of it
    }
}

std::optional<float> QuellixTrends::readLocalTank() const {
    const GameWrapper& game = *gameWrapperPtr;
    if (!game.IsInOnlineGame() && !game.IsInFreeplay()) return std::nullopt;
    const CarWrapper car = game.GetLocalCar();
    if (!car) return std::nullopt;
    const BoostWrapper boost = car.GetBoostComponent();
    if (!boost) return std::nullopt;
    return boost.GetCurrentBoostAmount();
}

Trends::GameMode QuellixTrends::currentMode() const {
    if (gameWrapperPtr->IsInOnlineGame()) return Trends::GameMode::Online;
    if (gameWrapperPtr->IsInFreeplay()) return Trends::GameMode::Freeplay;
    return Trends::GameMode::Offline;
}

void QuellixTrends::onMatchStart() {
    match_ = Trends::MatchFigures{};
    matchRunning_ = true;
    matchWon_ = false;
}

void QuellixTrends::onVehicleInput() {
    if (!matchRunning_) return;
    if (const std::optional<float> tank = readLocalTank()) {
        match_.sample(*tank, Trends::systemTicks());
    } else {
        match_.missedSample();
    }
}

void QuellixTrends::onPadPickup(ActorWrapper caller) {
    if (!matchRunning_) return;
    const BoostPickupWrapper pad(caller.memory_address);
    if (!pad) return;
    if (const std::optional<float> tank = readLocalTank()) {
        match_.pickup(*tank, pad.GetBoostAmount());
    }
}

void QuellixTrends::onStatEvent(void* params) {
    if (!matchRunning_ || params == nullptr) return;
    const StatEventWrapper stat(static_cast<const std::uintptr_t*>(params)[1]);
    if (stat && stat.GetEventName() == "Win") matchWon_ = true;
}

void QuellixTrends::onMatchEnded() {
    if (!matchRunning_) return;
    matchRunning_ = false;
    const std::int64_t ended = Trends::secondsFromTicks(Trends::systemTicks());
    try {
        history_.addFinished(match_.row(ended, currentMode(), matchWon_));
    } catch (const std::exception&) {
        log("out of memory: this game is not kept");
        return;
    }
    // Rows that could not be saved stay held until they can; those that fell
    // off the history's end are gone from both.
    unsavedRows_ = std::min(unsavedRows_ + 1, history_.size());
    saveHistory();
}
