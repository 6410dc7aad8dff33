#pragma once

#include <cstdint>
#include <string>

#include "stats/game_record.h"
#include "velmora/plugin.h"

// The plug-in object: boost and boost-pad statistics of the local player's car.
// Created by getPlugin, owned by a shared pointer of this concrete type (the
// base VelmoraPlugin has no virtual destructor).
class Quellix final : public Velmora::Plugin::VelmoraPlugin, public Velmora::Plugin::PluginSettingsWindow {
public:
    ~Quellix() override = default;

    // ---- lifecycle (plugin/Quellix.cpp)
    void onLoad() override;
    void onUnload() override;

    // ---- settings window (ui/)
    void drawSettingsPage() override;
    std::string settingsPageTitle() override;
    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override;
    void drawOverlaySettings();
    void drawStatsSummary();
    void drawFullStats(GameHistory history);

    // ---- overlay (ui/overlay.cpp)
    void renderOverlay(CanvasWrapper canvas);

    // ---- settings variables (plugin/settings.cpp)
    void registerSettings();

    // ---- match tracking (tracking/)
    void onStatEvent(ServerWrapper caller, void* params, const std::string& eventName);
    void onGameStart();
    void onPadPickup(ActorWrapper caller);
    void onVehicleInput();
    float readLocalBoostAmount();
    BoostWrapper localBoostComponent();
    void onBoostActivationChanged(const std::string& eventName);
    void onCountdown();
    void checkEmptyTank();
    void closeBoostBurst();

    // ---- history and averages (stats/history.cpp)
    GameRecord computeAverages(const GameHistory& history);
    GameRecord computeResultAverages(char outcome, GameHistory history);
    void refreshAverages();
    void appendGame(GameRecord record);

    // ---- match-end commit and statistics file (stats/)
    void onMatchEnded(const std::string& eventName);
    void onMainMenuAdded(const std::string& eventName);
    void saveStats(std::string fileName, const GameHistory& history);
    void loadStats(std::string fileName, GameHistory& history);

    // ---- state, in declaration order
    GameRecord currentGame;
    GameRecord overallAverages;
    GameRecord winAverages;
    GameRecord lossAverages;
    GameHistory gameHistory;
    bool renderEnabled = false;
    bool boostStatsEnabled = false;
    bool padStatsEnabled = false;
    bool statsLoaded = false;
    std::int64_t boostStartTicks = 0;
    bool activationArmed = false;
    bool notBoosting = true;
    float lastBoostAmount = 0.0f;
    double lastBurstBoostUsed = 0.0;
    std::int32_t gamesToTrack = 5;
    std::int32_t winCount = 0;
    std::int32_t lossCount = 0;
    std::string statsFileName = "QuellixStats.txt";
    // The file was there but could not be read whole: the next save keeps it
    // aside (as NAME.bak) before saving over it.
    bool backUpStatsBeforeSave = false;
};
