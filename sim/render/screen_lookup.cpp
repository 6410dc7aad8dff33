#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>

#include "sim/render/drawn_text.h"
#include "sim/render/gui_context.h"
#include "sim/render/screen_state.h"
#include "sim/render/settings_window.h"

namespace Velmora::Sim {

std::string ShownPages::labelOf(const std::string& title) const {
    const auto it = std::find(titles.begin(), titles.end(), title);
    if (it == titles.end()) {
        return displayTitle(title);
    }
    return labels[static_cast<std::size_t>(it - titles.begin())];
}

std::string Screen::pointerShape() const {
    switch (state_->lastCursor) {
        case ImGuiMouseCursor_None: return "none";
        case ImGuiMouseCursor_Arrow: return "arrow";
        case ImGuiMouseCursor_TextInput: return "text";
        case ImGuiMouseCursor_ResizeAll: return "move";
        case ImGuiMouseCursor_ResizeNS:
        case ImGuiMouseCursor_ResizeEW:
        case ImGuiMouseCursor_ResizeNESW:
        case ImGuiMouseCursor_ResizeNWSE: return "resize";
        case ImGuiMouseCursor_Hand: return "hand";
        default: return "other";
    }
}

std::string Screen::cursorName() const {
    switch (state_->lastCursor) {
        case ImGuiMouseCursor_None: return "none";
        case ImGuiMouseCursor_Arrow: return "arrow";
        case ImGuiMouseCursor_TextInput: return "text-input";
        case ImGuiMouseCursor_ResizeAll: return "resize-all";
        case ImGuiMouseCursor_ResizeNS: return "resize-ns";
        case ImGuiMouseCursor_ResizeEW: return "resize-ew";
        case ImGuiMouseCursor_ResizeNESW: return "resize-nesw";
        case ImGuiMouseCursor_ResizeNWSE: return "resize-nwse";
        case ImGuiMouseCursor_Hand: return "hand";
        case ImGuiMouseCursor_NotAllowed: return "not-allowed";
        default: return "arrow";
    }
}

std::vector<std::string> Screen::tooltipLines() const {
    GuiContextScope scope(state_->context);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // The frame's windows stay as drawn until the next frame begins. A tooltip
    // that another replaced in the same frame, or that is still laid out unseen, is hidden.
    for (const ImGuiWindow* window : g.Windows) {
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active && !window->Hidden &&
            window->LastFrameActive == g.FrameCount) {
            return textDrawnIn(*window->DrawList, *g.IO.Fonts);
        }
    }
    return {};
}

std::optional<ScreenRect> Screen::itemRect(Plugin::PluginSettingsWindow& page, const std::string& title,
                                           const std::vector<std::string>& idPath, const std::string& window) {
    return itemRect(pagesOf(&page, title), title, idPath, window);
}

std::optional<ScreenRect> Screen::itemRect(const std::vector<SettingsPage>& pages, const std::string& title,
                                           const std::vector<std::string>& idPath, const std::string& window) {
    GuiContextScope scope(state_->context);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* target = ImGui::FindWindowByName(window.empty() ? kSettingsWindowId : window.c_str());
    if (target == nullptr || idPath.empty()) {
        return std::nullopt;
    }
    // The settings window's items are in their page's scope; an open list's are in a window of its own.
    std::vector<std::string> path = idPath;
    if (window.empty()) {
        path.insert(path.begin(), state_->shown.labelOf(title));
    }
    const ImGuiID id = idOf(*target, path);
    // Dear ImGui refreshes the rectangle of the focused item every frame it is
    // drawn: focus the item for one frame and read where it went.
    const ImGuiID previousFocus = g.NavId;
    ImGuiWindow* const previousFocusWindow = g.NavWindow;
    const ImRect unseen(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    // A window or list that has just appeared asks for its first item to be
    // focused at the next frame; that would take the focus from the item sought.
    g.NavInitRequest = false;
    g.NavInitRequestFromMove = false;
    g.NavInitResultId = 0;
    g.NavWindow = target;
    g.NavId = id;
    g.NavLayer = ImGuiNavLayer_Main;
    target->NavRectRel[ImGuiNavLayer_Main] = unseen;
    runFrame(*state_, nullptr, pages, FrameWork{});
    const ImRect found = target->NavRectRel[ImGuiNavLayer_Main];
    // Dear ImGui moves the focus elsewhere when the item was not drawn.
    const bool seen = g.NavId == id && found.Min.x != unseen.Min.x;
    g.NavId = previousFocus;
    g.NavWindow = previousFocusWindow;
    if (!seen) {
        return std::nullopt;
    }
    const ImRect onScreen = ImGui::WindowRectRelToAbs(target, found);
    return ScreenRect{onScreen.Min.x, onScreen.Min.y, onScreen.Max.x, onScreen.Max.y};
}

std::optional<ScreenRect> Screen::tabRect(const std::string& title) const {
    const ShownPages& shown = state_->shown;
    const auto it = std::find(shown.titles.begin(), shown.titles.end(), title);
    const auto index = static_cast<std::size_t>(it - shown.titles.begin());
    // Dear ImGui draws no tab in a tab bar's first frame: it has no box then.
    if (index >= shown.tabs.size() || shown.tabs[index].maxX <= shown.tabs[index].minX) {
        return std::nullopt;
    }
    return shown.tabs[index];
}

std::string Screen::shownPage() const {
    return state_->shown.shownTitle;
}

bool Screen::isOpen(const std::string& title, const std::vector<std::string>& idPath) const {
    GuiContextScope scope(state_->context);
    ImGuiWindow* window = ImGui::FindWindowByName(kSettingsWindowId);
    if (window == nullptr || idPath.empty()) {
        return false;
    }
    std::vector<std::string> path = idPath;
    path.insert(path.begin(), state_->shown.labelOf(title));
    return window->StateStorage.GetInt(idOf(*window, path), 0) != 0;
}

}  // namespace Velmora::Sim
