/*
 * Lays out the host's settings window in Dear ImGui. The window has one fixed place and size and
 * one ID, whatever its title. Each page gets a label that is also its ID scope, and idOf
 * recomputes an item's ID along such a path. drawPages chooses which page to show. drawPage runs a
 * page between a mark of Dear ImGui's stacks and the closing of whatever the page left open, so
 * the host's window and tab bar survive a page that leaves things open.
 */
#include "sim/render/settings_window.h"

#include <algorithm>

#include <imgui_internal.h>

#include "sim/render/open_gui_stacks.h"

namespace Velmora::Sim {
namespace {

// Position and size are set with ImGuiCond_Always each frame, so moving, resizing and saving them
// to the settings file are all turned off.
constexpr ImGuiWindowFlags kSettingsWindowFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Sections that openSections and text captures open, by the labels the page gives them.
constexpr const char* kOpenSections[] = {"Overlay Settings", "Stats", "Full Stats"};

// Opens the page's sections in the window under construction, the way a click
// on each would: their open state lives in the window's storage by their IDs.
void openAllSections() {
    // Both the storage and GetID belong to the current window and ID stack, so this must run
    // inside the page's PushID (inPageScope does) for the IDs to match the page's own headers; 1
    // marks a header open.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (const char* label : kOpenSections) {
        storage->SetInt(ImGui::GetID(label), 1);
    }
}

}  // namespace

std::string displayTitle(const std::string& title) {
    return title.empty() ? "Settings" : title;
}

std::vector<std::string> pageLabels(const std::vector<SettingsPage>& pages) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string label = displayTitle(pages[i].title);
        // Only a repeated title is suffixed, with its 1-based place: titles "A", "A", "" give "A",
        // "A##2", "Settings".
        if (std::find(labels.begin(), labels.end(), label) != labels.end()) label += "##" + std::to_string(i + 1);
        labels.push_back(std::move(label));
    }
    return labels;
}

std::vector<SettingsPage> pagesOf(Plugin::PluginSettingsWindow* page, const std::string& title) {
    if (page == nullptr) {
        return {};
    }
    return {SettingsPage{page, title}};
}

void beginSettingsWindow(const std::string& title, float height) {
    const ScreenRect& place = Screen::kSettingsWindow;
    ImGui::SetNextWindowPos(ImVec2(place.minX, place.minY), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(place.maxX - place.minX, height), ImGuiCond_Always);
    // Only the part after "###" makes the window's ID, so a change of title keeps the same window.
    ImGui::Begin((displayTitle(title) + kSettingsWindowId).c_str(), nullptr, kSettingsWindowFlags);
}

ImGuiID idOf(const ImGuiWindow& window, const std::vector<std::string>& idPath) {
    ImGuiID id = window.ID;
    for (const std::string& label : idPath) {
        // Each label is hashed with the scope so far as its seed. For {"Page", "Stats"} the result
        // is hash("Stats", hash("Page", window.ID)), the same chain as PushID("Page") followed by
        // GetID("Stats").
        id = ImHashStr(label.c_str(), 0, id);
    }
    return id;
}

void drawPage(Plugin::PluginSettingsWindow& page, const std::function<void()>& beforeClosing) {
    // The mark is taken before the page draws, so the close at the end unwinds only what the page
    // opened.
    const GuiStacksMark mark = markGuiStacks();
    page.useGuiContext(reinterpret_cast<Plugin::GuiContextHandle>(ImGui::GetCurrentContext()));
    page.drawSettingsPage();
    if (beforeClosing) beforeClosing();
    const std::vector<std::string> leftOpen = closeGuiStacksSince(mark);
    if (!leftOpen.empty()) {
        // Only a RepairedPage hears what was closed, and only after beforeClosing has run.
        if (auto* repaired = dynamic_cast<RepairedPage*>(&page)) repaired->leftOpen(leftOpen);
    }
}

void inPageScope(const std::string& label, bool openSections, const std::function<void()>& draw) {
    ImGuiWindow& window = *ImGui::GetCurrentWindow();
    const int depth = window.IDStack.Size;
    ImGui::PushID(label.c_str());
    if (openSections) {
        openAllSections();
    }
    draw();
    // The scope is popped only if the stack is still deeper than before PushID, so a draw that
    // already unwound it is not popped twice.
    if (window.IDStack.Size > depth) {
        ImGui::PopID();
    }
}

WindowFrame drawPages(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels, int fallback,
                      const std::function<void(Plugin::PluginSettingsWindow&)>& draw) {
    WindowFrame drawn;
    // A single page gets no tab bar and is always shown.
    if (pages.size() == 1) {
        drawn.shown = 0;
    } else if (ImGui::BeginTabBar("##pages")) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const bool chosen = ImGui::BeginTabItem(labels[i].c_str());
            // Every tab's rectangle is recorded, chosen or not; EndTabItem is called only when
            // BeginTabItem returned true.
            drawn.tabs.push_back(ScreenRect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                            ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y});
            if (chosen) {
                drawn.shown = static_cast<int>(i);
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
        // No tab chosen yet gives fallback; if BeginTabBar fails, shown stays -1 and no page is
        // drawn.
        if (drawn.shown < 0) {
            drawn.shown = fallback;
        }
    }
    if (drawn.shown >= 0) {
        auto& page = *pages[static_cast<std::size_t>(drawn.shown)].page;
        // The page is drawn after EndTabBar, outside the tab bar, in its label's ID scope and
        // without opening its sections.
        inPageScope(labels[static_cast<std::size_t>(drawn.shown)], false, [&] { draw(page); });
    }
    return drawn;
}

}  // namespace Velmora::Sim
