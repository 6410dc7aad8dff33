#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "sim/render/screen.h"

struct ImGuiWindow;

namespace Velmora::Sim {

// The host's settings window as Dear ImGui builds it: where it stands, what
// it and its pages are called, the tabs of several pages, and each page drawn
// in an ID scope of its own behind the repair of what it leaves open. The
// screen's frames, its item lookup and its page texts all lay the window out
// through these, so that an item has one ID whichever of them looks.

// The settings window's Dear ImGui name: whatever its title shows, one window
// with one ID, so that what Dear ImGui keeps of it (its scroll, the sections
// open in it) stays as pages come and go.
inline constexpr const char* kSettingsWindowId = "###VelmoraSettings";

// What a page is called in the window: its title, "Settings" when it has none.
std::string displayTitle(const std::string& title);

// Each page's label: its tab's, and the name of its ID scope. A title that an
// earlier page has too gets "##N" after it (N its place), unseen but making
// an ID of its own.
std::vector<std::string> pageLabels(const std::vector<SettingsPage>& pages);

// One page, or none when it is null.
std::vector<SettingsPage> pagesOf(Plugin::PluginSettingsWindow* page, const std::string& title);

// Begins the host's settings window at its place (Screen::kSettingsWindow),
// `height` pixels tall, showing `title`; the pages draw into it.
void beginSettingsWindow(const std::string& title, float height);

// The ID that Dear ImGui gives an item drawn in the window under those labels:
// each label is hashed into the ID of the scope around it.
ImGuiID idOf(const ImGuiWindow& window, const std::vector<std::string>& idPath);

// Draws the page into the window under construction. A page that stops
// midway (the host's wall caught what it threw) or forgets a Pop or an End
// leaves Dear ImGui's stacks open, and Dear ImGui would assert at the next End
// of the host's: whatever the page opened is closed, down to the host's window
// as the page got it. A page that returned with something open hears of it
// (RepairedPage); one that threw is faulty, and heard of that. `beforeClosing`
// runs between the two.
void drawPage(Plugin::PluginSettingsWindow& page, const std::function<void()>& beforeClosing = {});

// Draws into the window under construction, in the ID scope of the page
// labelled `label`, with its sections ("Overlay Settings", "Stats", "Full
// Stats") opened first when `openSections`, the way a click on each would.
void inPageScope(const std::string& label, bool openSections, const std::function<void()>& draw);

// What a frame of the settings window drew.
struct WindowFrame {
    int shown = -1;                // the page drawn, -1 for none
    std::vector<ScreenRect> tabs;  // each page's tab, with several pages
};

// Draws the host's settings window with the pages (the caller has begun it):
// one page straight into it; several as tabs, of which only the chosen one's
// page is drawn (by `draw`), below the tab bar and out of it, so that closing
// what a page left open never closes the host's tab bar. The chosen tab is
// Dear ImGui's choice (the one clicked last), and `fallback` in the frame
// where Dear ImGui has none yet (a tab bar's first).
WindowFrame drawPages(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels, int fallback,
                      const std::function<void(Plugin::PluginSettingsWindow&)>& draw);

}  // namespace Velmora::Sim
