#pragma once

// The built QuellixTrends.so loaded into a host with a screen, in a temporary
// working folder: its settings page through real Dear ImGui, the pointer
// played frame by frame, and its overlay through the host's canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/loader/plugin_loader.h"
#include "sim/render/screen.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "velmora/host.h"
#include "sim/platform/wall_clock.h"

class TrendsPageFixture : public ::testing::Test {
protected:
    static constexpr std::int64_t kStartTicks = 17'672'256'000'000'000;  // 2026-01-01T00:00:00Z

    // `storedFile`, when given, is QuellixTrends.csv as the load finds it.
    void loadWith(const std::optional<std::string>& storedFile) {
        if (storedFile) writeFileBytes(dir.file("QuellixTrends.csv"), *storedFile);
        Velmora::Sim::WallClock::useVirtual(kStartTicks);
        ASSERT_EQ(loader.load(builtTrendsPluginPath()), "");
        page = loader.plugin().settingsWindow.get();
        ASSERT_NE(page, nullptr);
        title = page->settingsPageTitle();
    }

    ~TrendsPageFixture() override {
        loader.unload();
        Velmora::Sim::WallClock::useSystem();
    }

    // ---- the game

    void fire(const char* event) { host.events.fire(event); }
    void matchStart() { fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState"); }
    void matchEnd() { fire("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded"); }
    // One vehicle-input event reading `tank`, `seconds` after the last one.
    void inputAfter(double seconds, float tank) {
        Velmora::Sim::WallClock::advanceVirtual(static_cast<std::int64_t>(seconds * 1e7));
        host.game.boost().boostAmount = tank;
        fire("Function TAGame.Car_TA.SetVehicleInput");
    }
    void set(const char* name, const char* value) { host.cvars.set(*host.cvars.find(name), value); }

    // ---- the page

    void frame() { screen.frame(host, page, title); }
    void hover(float x, float y) {
        screen.setPointer(x, y);
        screen.setButton(false);
        frame();
    }
    std::optional<Velmora::Sim::ScreenRect> find(const std::vector<std::string>& idPath,
                                                 const std::string& window = {}) {
        frame();
        return screen.itemRect(*page, title, idPath, window);
    }
    Velmora::Sim::ScreenRect rectOf(const std::vector<std::string>& idPath, const std::string& window = {}) {
        const auto rect = find(idPath, window);
        if (!rect) {
            ADD_FAILURE() << "not on the page: " << idPath.back();
            return {};
        }
        return *rect;
    }
    void click(const std::vector<std::string>& idPath, const std::string& window = {}) {
        const auto rect = rectOf(idPath, window);
        hover(rect.centerX(), rect.centerY());
        screen.setButton(true);
        frame();
        screen.setButton(false);
        frame();
    }
    // Opens a combo by its label and picks the entry.
    void choose(const std::string& combo, const std::string& entry) {
        click({combo});
        click({entry}, "##Combo_00");
    }
    std::vector<std::string> texts() { return screen.pageTexts(*page, title); }
    bool hasLine(const std::string& line) {
        const std::vector<std::string> lines = texts();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TempDir dir;
    WorkingDirectory inside{dir.path()};
    Velmora::Host::HostState host;
    Velmora::Sim::PluginLoader loader{host};
    Velmora::Sim::Screen screen;
    Velmora::Plugin::PluginSettingsWindow* page = nullptr;
    std::string title;
};
