#include <algorithm>
#include <string>
#include <utility>

#include <imgui_internal.h>

#include "sim/render/column_borders.h"
#include "sim/render/gui_context.h"
#include "sim/render/item_capture.h"
#include "sim/render/screen_state.h"
#include "sim/render/settings_window.h"

namespace Velmora::Sim {
namespace {

// The settings window with the pages in it (their tab bar alone unless
// `drawThePages`), the page's items captured and its table's lines mended
// as the frame's work asks.
void drawSettingsWindow(ScreenState& screen, const std::vector<SettingsPage>& pages,
                        const std::vector<std::string>& labels, const FrameWork& work, bool drawThePages) {
    beginSettingsWindow(pages.size() == 1 ? pages.front().title : std::string(),
                        Screen::kSettingsWindow.maxY - Screen::kSettingsWindow.minY);
    if (screen.openSectionsAtNextFrame && drawThePages) {
        screen.openSectionsAtNextFrame = false;
        for (const std::string& label : labels) inPageScope(label, true, [] {});
    }
    ImDrawList& window = *ImGui::GetWindowDrawList();
    const std::string& shownTitle = screen.shown.shownTitle;
    const auto remembered = std::find_if(pages.begin(), pages.end(),
                                         [&](const SettingsPage& page) { return page.title == shownTitle; });
    const int fallback = remembered == pages.end() ? 0 : static_cast<int>(remembered - pages.begin());
    const auto draw = [&](Plugin::PluginSettingsWindow& page) {
        if (!drawThePages) return;
        const int pageStart = window.IdxBuffer.Size;
        drawPage(page);
        if (work.pixels) {
            endColumnBordersAtLastRule(window, pageStart, ImGui::GetStyle().ItemSpacing.y);
        }
    };
    // The tab bar and the page, so that a tab is found by its title as any item by its label.
    const auto content = [&] {
        const WindowFrame drawn = drawPages(pages, labels, fallback, draw);
        if (drawThePages) {
            screen.shown.tabs = drawn.tabs;
            screen.shown.shownTitle =
                drawn.shown >= 0 ? pages[static_cast<std::size_t>(drawn.shown)].title : std::string();
        }
    };
    if (work.capture != nullptr) {
        *work.capture = captureItems(content);
    } else {
        content();
    }
    ImGui::End();
}

// A frame of the settings window alone, with the button as the last frame
// saw it and no typing or wheel: what the frames below need before the
// input of the frame to come.
void quietFrame(ScreenState& screen, const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels,
                bool drawThePages) {
    HeadlessPlatformState& platform = screen.platform;
    const bool held = platform.leftButtonDown;
    std::string typed;
    std::swap(typed, platform.typed);
    const float wheel = platform.wheel;
    platform.leftButtonDown = screen.buttonSeen;
    platform.wheel = 0.0f;
    platformNewFrame(screen);
    ImGui::NewFrame();
    drawSettingsWindow(screen, pages, labels, FrameWork{}, drawThePages);
    ImGui::EndFrame();
    platform.leftButtonDown = held;
    platform.typed = std::move(typed);
    platform.wheel = wheel;
}

// Dear ImGui finds the window under the pointer among the windows of the
// frame before: a window that appears in the frame that presses on it
// misses the press, and a tab bar draws its tabs from its second frame. A
// window that was not on screen in the last frame is let appear in a frame
// of its own first, with its tab bar but not its page (the window's place
// and the tabs' are all that frame is for).
void letTheWindowAppear(ScreenState& screen, const std::vector<SettingsPage>& pages,
                        const std::vector<std::string>& labels) {
    const ImGuiWindow* window = ImGui::FindWindowByName(kSettingsWindowId);
    if (window != nullptr && window->LastFrameActive == ImGui::GetFrameCount()) {
        return;
    }
    quietFrame(screen, pages, labels, false);
}

// A list (a popup) that opens is laid out, unseen, in its first frame: a
// press or release in the next frame would miss the list and close it. A
// person cannot click that fast; the screen lets such a frame pass, the
// page drawn, before one that changes the button.
void letTheListShow(ScreenState& screen, const std::vector<SettingsPage>& pages,
                    const std::vector<std::string>& labels) {
    const bool button = screen.platform.pointerPresent && screen.platform.leftButtonDown;
    if (!screen.listLaidOut || button == screen.buttonSeen) {
        return;
    }
    quietFrame(screen, pages, labels, true);
    screen.listLaidOut = false;
}

bool aListIsBeingLaidOut() {
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        const bool list =
            (window->Flags & ImGuiWindowFlags_Popup) != 0 && (window->Flags & ImGuiWindowFlags_Tooltip) == 0;
        if (list && window->Active && window->Hidden) return true;
    }
    return false;
}

}  // namespace

void layOutFonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.IsBuilt()) return;
    unsigned char* pixels = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &atlasWidth, &atlasHeight);
}

void runFrame(ScreenState& screen, Host::HostState* host, const std::vector<SettingsPage>& pages,
              const FrameWork& work) {
    GuiContextScope scope(screen.context);
    layOutFonts();
    const std::vector<std::string> labels = pageLabels(pages);
    if (!pages.empty()) {
        letTheWindowAppear(screen, pages, labels);
        letTheListShow(screen, pages, labels);
    }
    platformNewFrame(screen);
    ImGui::NewFrame();
    screen.buttonSeen = screen.platform.pointerPresent && screen.platform.leftButtonDown;
    screen.shown.titles.clear();
    for (const SettingsPage& page : pages) screen.shown.titles.push_back(page.title);
    screen.shown.labels = labels;
    screen.shown.tabs.clear();
    if (work.pixels && host != nullptr) {
        drawGameView(screen, *host);
    }
    if (!pages.empty()) {
        drawSettingsWindow(screen, pages, labels, work, true);
    } else {
        screen.shown.shownTitle.clear();
    }
    if (work.hostLayer != nullptr && *work.hostLayer) {
        drawHostLayer(screen.pixels, *work.hostLayer);
    }
    ImGui::Render();
    screen.lastCursor = ImGui::GetMouseCursor();
    screen.listLaidOut = aListIsBeingLaidOut();
}

}  // namespace Velmora::Sim
