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

    // ---- frames and the pointer

    void frame() { screen.frame(host, plugin.get(), title); }

    // Moves the pointer without pressing and lets a frame see it.
    void hover(float x, float y) {
        screen.setPointer(x, y);
        screen.setButton(false);
        frame();
    }

    // Where the page drew the item of that ID path (see Screen::itemRect).
    std::optional<Velmora::Sim::ScreenRect> find(const std::vector<std::string>& idPath,
                                                 const std::string& window = {}) {
        return screen.itemRect(*plugin, title, idPath, window);
    }

    Velmora::Sim::ScreenRect rectOf(const std::vector<std::string>& idPath, const std::string& window = {}) {
        const auto rect = find(idPath, window);
        if (!rect) {
            ADD_FAILURE() << "item not on the page: " << idPath.back();
            return {};
        }
        return *rect;
    }

    // Press and release at a point, each seen by a frame.
    void clickAt(float x, float y) {
        hover(x, y);
        screen.setButton(true);
        frame();
        screen.setButton(false);
        frame();
    }

    void click(const std::vector<std::string>& idPath, const std::string& window = {}) {
        const auto rect = rectOf(idPath, window);
        clickAt(rect.centerX(), rect.centerY());
    }

    // Presses on the item, moves to (x, y) with the button held, and lets go there.
    void dragItemTo(const std::vector<std::string>& idPath, float x, float y) {
        const auto rect = rectOf(idPath);
        hover(rect.centerX(), rect.centerY());
        screen.setButton(true);
        frame();
        screen.setPointer(x, y);
        frame();
        frame();
        screen.setButton(false);
        frame();
    }

    // Opens a header or tree node unless it is open already.
    void open(const std::vector<std::string>& idPath) {
        frame();
        if (!isOpen(idPath)) {
            click(idPath);
        }
        ASSERT_TRUE(isOpen(idPath)) << idPath.back();
    }

    bool isOpen(const std::vector<std::string>& idPath) { return screen.isOpen(title, idPath); }

    std::vector<std::string> texts() { return screen.pageTexts(*plugin, title); }

    // What one frame shows (tooltips included) with the pointer resting on the item.
    std::vector<std::string> textsHovering(const std::vector<std::string>& idPath) {
        const auto rect = rectOf(idPath);
        hover(rect.minX + 5.0f, rect.centerY());
        return screen.frameTexts(host, *plugin, title);
    }
};

}  // namespace quellix_test
