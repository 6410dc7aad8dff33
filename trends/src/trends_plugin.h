#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "match_figures.h"
#include "trend_history.h"
#include "velmora/plugin.h"

// The plug-in object. It follows the local car through each match as Quellix
// does (online games and freeplay, a local car with a boost component), works
// out the match's coaching figures, keeps one row per finished match in
// QuellixTrends.csv and charts them on its settings page.
//
// Matches: a match runs from a match start to the next match end. A match end
// with no match start before it (the plug-in loaded in mid-match) writes no
// row; a second match start restarts the figures. Nothing is saved at unload:
// a match still running then is dropped.
class QuellixTrends final : public Velmora::Plugin::VelmoraPlugin, public Velmora::Plugin::PluginSettingsWindow {
public:
    ~QuellixTrends() override = default;

    void onLoad() override;
    void onUnload() override;

    // ---- settings page (trends_page.cpp)
    std::string settingsPageTitle() override;
    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override;
    void drawSettingsPage() override;

private:
    // ---- match tracking (trends_plugin.cpp)
    void onMatchStart();
    void onVehicleInput();
    void onPadPickup(ActorWrapper caller);
    void onStatEvent(void* params);
    void onMatchEnded();
    // The local car's tank, when the game is tracked and there is one to read.
    std::optional<float> readLocalTank() const;
    Trends::GameMode currentMode() const;
    void loadHistory();
    void saveHistory();
    // Saves the whole file from what is held; false when it failed (said on the console).
    bool rewriteFile();
    // Rewrites the file from what it holds now (other games' rows appended
    // since the load included) and the rows not yet saved, keeping the newest
    // kMaxRows, holding the file's turn from the read to the rename so that
    // no other game's row goes in between. False when the file cannot be read
    // now, or has malformed rows unless `skippedRowsAreKept` (its copy was
    // just kept): nothing is done.
    bool compactFile(bool skippedRowsAreKept);
    void log(std::string_view text) const noexcept;

    // ---- overlay (trends_overlay.cpp)
    void registerOverlaySettings();
    void renderOverlay(CanvasWrapper& canvas);

    // ---- page (trends_page.cpp)
    void drawChooser();
    void drawSessionLine();
    void drawLiveFigures();
    void drawOverlaySettings();

    Trends::TrendHistory history_;
    Trends::MatchFigures match_;
    bool matchRunning_ = false;
    bool matchWon_ = false;
    // The file was there but not read whole (it could not be read, or had
    // malformed rows): it is kept aside as QuellixTrends.csv.bak before the
    // next save replaces it, so that nothing of it is lost.
    bool keepFileBeforeSave_ = false;
    // The load found a last line cut short by a crash: the next save writes
    // the file again without it.
    bool rewriteBeforeAppend_ = false;
    // The newest rows of history_ that are not in the file yet (a save failed).
    std::size_t unsavedRows_ = 0;
    // The rows the file holds, as far as this plug-in knows: when they grow a
    // tenth past kMaxRows, the file is compacted.
    std::size_t fileRows_ = 0;
    std::string saveScratch_;

    // Mirrors of the overlay's settings, kept by their change callbacks.
    bool overlayEnabled_ = false;
    float overlayX_ = 1300.0f;
    float overlayY_ = 700.0f;

    // The chart's choices; they start afresh at every load.
    std::size_t gamesChoice_ = 1;  // index into the page's 10 / 25 / 50 / 100
    Trends::Figure chartFigure_ = Trends::Bpm;
};
