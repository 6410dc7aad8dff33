#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velmora/host.h"
#include "velmora/plugin.h"

namespace Velmora::Sim {

// A rectangle on the screen, in pixels from the top-left corner.
struct ScreenRect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    float centerX() const { return (minX + maxX) / 2.0f; }
    float centerY() const { return (minY + maxY) / 2.0f; }
    bool contains(float x, float y) const { return x >= minX && x < maxX && y >= minY && y < maxY; }
};

// One plug-in's page as the host's settings window shows it.
struct SettingsPage {
    Plugin::PluginSettingsWindow* page = nullptr;  // behind the host's wall (GuardedSettingsPage)
    std::string title;                             // the page's settingsPageTitle, asked once
};

// The host's screen: the game view with the canvas overlay and the host's
// settings window, which shows the plug-ins' pages. Pixels are made only when
// a picture is asked for; a plain frame runs headless.
//
// The settings window is a Dear ImGui window of the host titled by the page's
// title, always at the same place and size (kSettingsWindow: top-left corner
// (40, 40), 1140 x 780 pixels, so it covers x 40..1180 and y 40..820 of the
// screen; the whole page fits with up to 10 rows in the table, beyond which
// the window scrolls). It can be neither moved, resized nor collapsed. Its
// title bar is about 20 pixels tall; the page's content starts below it. Anything outside
// that rectangle (and outside a tooltip or an open list) is "over no window",
// e.g. (1500, 500) on the default 1920 x 1080 screen; the overlay's default
// place, (1300, 900), is clear of the window.
//
// Several pages share the window, titled "Settings" then, as the tabs of a tab
// bar at its top, each labelled by its page's title, in the order given; only
// the chosen tab's page is drawn (called), below the tab bar. The first tab is
// chosen until the user clicks another (a click on a tab, as on any item);
// when the chosen page goes, Dear ImGui chooses the one chosen last before it.
// Pictures show the tab chosen in the frames of frame(). Each page draws in an
// ID scope of its own, so that two pages may use the same labels (a title
// that an earlier page has too gets one all the same); callers name an item by
// its page's title and its labels (itemRect, isOpen). The tab bar pushes the
// page's items (below, as Quellix's page alone shows them) down.
//
// Where the page's items are (boxes in screen pixels; the page grows
// downwards as sections open, so each list assumes only the sections named):
//   all closed: header "Overlay Settings" y 106..129, header "Stats" y 135..158,
//     both x 47..1174.
//   "Overlay Settings" open: checkboxes from x 52 (the box is x 52..75):
//     "Turn On Overlay" y 135..158, "Enable Boost Stats On Screen" y 164..187,
//     "Enable Boost Pad Stats On Screen" y 193..216; sliders x 52..793:
//     "X Location" y 222..245, "Y Location" y 251..274, "Overlay Scale"
//     y 280..303; "Drag Mode" y 309..332; header "Stats" y 338..361.
//   only "Stats" open: the chooser x 52..793 y 164..187; once clicked, its
//     list shows "5" at y 194..215 and each next entry 21 pixels lower
//     (x 54..791); tree node "Full Stats" x 52..155 y 268..283; with it open,
//     table row 1 at y 319..340 and each next row 27 pixels lower (x 52..1168).
// itemRect() gives the same boxes for whatever is open at the time.
//
// Input: setPointer/setButton give the pointer state that the next frame()
// sees, one state per frame, as a real pointer would be sampled. A click is a
// frame with the button down followed by a frame with it up, both over the
// item; a slider drag is a press on the slider, frames with the pointer moved
// while the button stays down, and a release. The sections of the page open
// and close as the user clicks their headers, and stay so (Dear ImGui keeps
// that state); nothing is open at first. itemRect() tells where an item is.
//
// The page is called as given: a host hands over its page behind its wall
// (GuardedSettingsPage), which stops what the page throws. Whatever the page
// leaves open of Dear ImGui's stacks (windows, tables, tree nodes, groups, IDs,
// colours, styles, fonts...), by stopping midway or by a missing Pop or End, is
// closed after each of its calls, so that every frame completes.
class Screen {
public:
    static constexpr ScreenRect kSettingsWindow{40.0f, 40.0f, 1180.0f, 820.0f};

    Screen(int width = 1920, int height = 1080);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Pointer input as the next frame sees it (screen pixels, left button).
    void setPointer(float x, float y);
    void setButton(bool down);

    // One frame: every drawable of the host runs once on its canvas, then the
    // settings window is drawn with the pages (none: no window), with the
    // pointer state set above. No pixels.
    void frame(Host::HostState& host, const std::vector<SettingsPage>& pages);
    // The same with one page, or none when `page` is null.
    void frame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title);

    // frame(), also returning the texts the page shows in it, as pageTexts
    // writes them (below), but only the sections open in these frames, and
    // only up to the first tooltip: its text is the last line (Dear ImGui ends
    // a text log with the tooltip's window).
    std::vector<std::string> frameTexts(Host::HostState& host, Plugin::PluginSettingsWindow& page,
                                        const std::string& title);

    // The shape the pointer was given by the last frame: "arrow", "move" (the
    // four-way arrow), "text", "resize", "hand", "none" or "other".
    std::string pointerShape() const;

    // The cursor shape the last frame asked for, by Dear ImGui's names: "arrow",
    // "text-input", "resize-all" (the four-way move arrow), "resize-ns",
    // "resize-ew", "resize-nesw", "resize-nwse", "hand", "not-allowed", or
    // "none" (hidden).
    std::string cursorName() const;

    // The lines of the tooltip that the last frame showed (textDrawnIn: read
    // from what was drawn); empty when it showed none. Dear ImGui lays a new
    // tooltip out unseen in the first frame it is asked for and shows it from
    // the next: the pointer rests on an item for two frames before its
    // tooltip shows.
    std::vector<std::string> tooltipLines() const;

    // Where an item of the page was drawn, found by its Dear ImGui ID path as
    // the page builds it: the labels from the window down, e.g. {"Turn On
    // Overlay"}, {"Stats"}, {"Full Stats"}, {"Full Stats", "2"} (row 2 of the
    // table lives in the tree node's ID scope). The items of an open list
    // (combo) live in a window of their own: pass its name, "##Combo_00", as
    // `window` and the entry's label as the path, e.g. {"15"}. Runs one more
    // frame of the page alone (no drawables) with the pointer as it is, so call
    // it between clicks rather than while the button is held. Empty when the
    // item is not drawn (e.g. its section is closed).
    std::optional<ScreenRect> itemRect(Plugin::PluginSettingsWindow& page, const std::string& title,
                                       const std::vector<std::string>& idPath, const std::string& window = {});
    // The same with several pages in the window: `title` says whose item it
    // is. Only the chosen tab's page is drawn, so the items of the others are
    // not found until their tab is clicked (tabRect).
    std::optional<ScreenRect> itemRect(const std::vector<SettingsPage>& pages, const std::string& title,
                                       const std::vector<std::string>& idPath, const std::string& window = {});

    // Where the tab of the page with that title was drawn by the last frame;
    // empty when that frame had no tab bar (one page or none) or no such tab,
    // and in a tab bar's first frame, where Dear ImGui draws no tabs yet.
    std::optional<ScreenRect> tabRect(const std::string& title) const;

    // The title of the page the last frame drew; empty when it drew none.
    std::string shownPage() const;

    // Opens every header and tree node of the page ("Overlay Settings",
    // "Stats", "Full Stats") in the frames of frame(), from the next frame on,
    // as if the user had clicked each one.
    void openSections();

    // Whether the header or tree node of that ID path (as for itemRect) is open
    // in the frames of frame().
    bool isOpen(const std::string& title, const std::vector<std::string>& idPath) const;

    // The texts the page shows with every header and tree node open, one per
    // line, as Dear ImGui's text log writes them, trimmed, empty lines and
    // separators dropped: plain text as it reads; a collapsing header as
    // "### Stats ###"; a tree node as "> Full Stats"; a checkbox as
    // "[x] Turn On Overlay" or "[ ] ..."; a slider as its value then its label
    // ("{ 1300.000 } X Location"); a combo as its preview then its label
    // ("{ 5 } Amount Of Previous Games"); the
    // cells of a table row joined by single spaces. Drawn apart from the frames
    // above: the open sections, the pointer and the clicks of frame() are left
    // as they are, and the pointer plays no part.
    std::vector<std::string> pageTexts(Plugin::PluginSettingsWindow& page, const std::string& title);

    // A picture of the game view showing the game's state at the wall clock's
    // time (game_view.h), with the overlay (one more frame of the drawables)
    // and the settings window open on the page (both sections and the table
    // open, no pointer), as PNG. With several pages the window shows the tab
    // chosen in the frames of frame(), the first when none was; its page is
    // then drawn twice, as the tab bar is laid out in a frame before the
    // picture's. Like pageTexts, it leaves the state of frame() alone. Empty
    // on success, else the reason.
    std::string screenshot(Host::HostState& host, const std::vector<SettingsPage>& pages, const std::string& pngPath);
    // The same with one page, or none when `page` is null.
    std::string screenshot(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                           const std::string& pngPath);

private:
    struct State;
    State* state_;
};

}  // namespace Velmora::Sim
