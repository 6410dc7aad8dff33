#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/Quellix.h"
#include "support/temp_dir.h"
#include "velmora/host.h"

// One Quellix object loaded into a real host, in a temporary working folder,
// on a virtual clock. The console starts empty after the load.
class PluginFixture : public ::testing::Test {
protected:
    PluginFixture();
    ~PluginFixture() override;

    void fire(const std::string& eventName);
    void matchStart() { fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState"); }
    void countdown() { fire("Function GameEvent_Soccar_TA.Countdown.BeginState"); }
    void input() { fire("Function TAGame.Car_TA.SetVehicleInput"); }
    void activation() { fire("Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged"); }
    void matchEnd() { fire("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded"); }
    void mainMenu() { fire("Function TAGame.GFxData_MainMenu_TA.MainMenuAdded"); }
    // A stat event with that name reaches the HUD.
    void stat(const std::string& name);
    // A pad giving `amount` is picked up; the local tank rises only when `local`.
    void pickup(float amount, bool local = true);

    void setMode(Velmora::Host::GameMode mode) { host.game.mode = mode; }
    void setTank(float amount) { host.game.boost().boostAmount = amount; }
    void setRate(float rate) { host.game.boost().consumptionRate = rate; }
    void advanceClock(double seconds);

    std::vector<std::string> console() const { return host.console.lines(); }
    std::string statsFile() const { return dir.file("QuellixStats.txt"); }

    TempDir dir;
    WorkingDirectory workingDirectory{dir.path()};
    Velmora::Host::HostState host;
    Velmora::Host::OwnerId owner = host.newOwner();
    std::shared_ptr<Quellix> plugin = std::make_shared<Quellix>();

    static constexpr std::int64_t kStartTicks = 17'672'256'000'000'000;  // 2026-01-01T00:00:00Z
};
