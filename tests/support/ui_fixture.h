#pragma once

// A plug-in loaded into a host with a screen, for tests of the overlay and the
// settings page: real Dear ImGui, pointer input played frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/Quellix.h"
#include "sim/render/screen.h"
#include "sim/render/screen_driver.h"
#include "ui/page_state.h"
#include "velmora/host.h"

namespace quellix_test {

// Puts the settings page's library-wide values back to how a fresh load has them.
inline void resetPageState() {
    dragMode = false;
    gamesChoiceIndex = 0;
    gamesChoiceLinedUp = false;
    selectedGameRow = -1;
}

inline GameRecord game(std::int32_t smallPads, std::int32_t bigPads, double boostUsed, char result) {
    GameRecord record;
    record.smallPads = smallPads;
    record.bigPads = bigPads;
    record.boostUsed = boostUsed;
    record.result = result;
    return record;
}

class UiFixture : public ::testing::Test {
protected:
    Velmora::Host::HostState host;
    Velmora::Host::OwnerId owner = host.newOwner();
    std::shared_ptr<Quellix> plugin = std::make_shared<Quellix>();
    Velmora::Sim::Screen screen;
    const std::string title = "Quellix";

    // Hands the plug-in its host pointers; `load` runs onLoad as the host would.
    explicit UiFixture(bool load = true) {
        resetPageState();
        plugin->cvarManagerPtr = host.cvarManagerFor(owner);
        plugin->gameWrapperPtr = host.gameWrapperFor(owner);
        if (load) {
            plugin->onLoad();
        }
    }
    ~UiFixture() override { resetPageState(); }

    // ---- the host's settings

    CVarWrapper setting(const std::string& name) { return host.cvarManagerFor(Velmora::Host::kHostOwner)->getCvar(name); }
    void set(const std::string& name, const std::string& text) { setting(name).setValue(text); }
    float floatOf(const std::string& name) { return setting(name).getFloatValue(); }

    // Counts every set of the variable from now on, whoever makes it.
    std::shared_ptr<int> countSets(const std::string& name) {
        auto count = std::make_shared<int>(0);
        Velmora::Host::CvarEntry* entry = host.cvars.find(name);
        EXPECT_NE(entry, nullptr) << name;
        if (entry != nullptr) {
            host.cvars.addChangeCallback(*entry, Velmora::Host::kHostOwner,
                                         [count](const std::string&, CVarWrapper) { ++*count; });
        }
        return count;
    }

    // ---- frames, the pointer and the page's items by their labels

    void frame() { screen.frame(host, plugin.get(), title); }

    Velmora::Sim::ScreenDriver driver() { return Velmora::Sim::ScreenDriver(screen, host, plugin.get(), title); }

    // Moves the pointer without pressing and lets a frame see it.
    void hover(float x, float y) { driver().hover(x, y); }

    // The item of the page with that label, as it is on screen now.
    std::optional<Velmora::Sim::ScreenItem> find(const std::string& label) {
        const Velmora::Sim::ScreenCapture capture = driver().look();
        const Velmora::Sim::ScreenItem* item = Velmora::Sim::ScreenDriver::find(capture, label);
        if (item == nullptr) return std::nullopt;
        return *item;
    }

    Velmora::Sim::ScreenRect rectOf(const std::string& label) {
        const auto item = find(label);
        if (!item) {
            ADD_FAILURE() << "item not on the page: " << label;
            return {};
        }
        return item->rect;
    }

    // Press and release at a point, each seen by a frame.
    void clickAt(float x, float y) { driver().clickAt(x, y); }

    void click(const std::string& label) { EXPECT_EQ(driver().click(label), "") << label; }

    // Presses on the item, moves to (x, y) with the button held, and lets go there.
    void dragItemTo(const std::string& label, float x, float y) {
        const auto rect = rectOf(label);
        driver().drag(rect.centerX(), rect.centerY(), x, y);
    }

    // Opens a header or tree node unless it is open already.
    void open(const std::string& label) {
        if (!isOpen(label)) {
            click(label);
        }
        ASSERT_TRUE(isOpen(label)) << label;
    }

    // Whether the header or tree node is on screen and open.
    bool isOpen(const std::string& label) {
        const auto item = find(label);
        return item && item->open;
    }

    std::vector<std::string> texts() { return screen.pageTexts(*plugin, title); }

    // What one frame shows with the pointer resting on the item (its tooltip included).
    Velmora::Sim::ScreenCapture hovering(const std::string& label) {
        const auto rect = rectOf(label);
        hover(rect.minX + 5.0f, rect.centerY());
        return screen.captureFrame(host, plugin.get(), title, Velmora::Sim::Screen::CapturePointer::AsItIs);
    }
};

}  // namespace quellix_test
