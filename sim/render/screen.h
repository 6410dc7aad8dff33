#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/render/letterbox.h"
#include "sim/render/picture_rect.h"
#include "sim/render/screen_items.h"
#include "velmora/host.h"
#include "velmora/plugin.h"

struct ImDrawList;
struct ImFont;

namespace Velmora::Sim {

struct ScreenState;

// A picture as a window shows it: RGBA, 8 bits a channel in this byte order,
// rows from the top, no padding.
struct WindowPicture {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
    // Whether the pixels were drawn anew: false when the frame drew exactly
    // what the picture already shows (Screen::windowFrame).
    bool changed = true;
    // Where they were: the rest of the picture is as it was.
    std::vector<PictureRect> changedRects;
};

// A settings page that hears what it left open in Dear ImGui when it
// returned: the host closes all of it after each call, and goes on drawing
// the page. `kinds` names what was closed ("table", "ID", "tree node"...),
// each once, in the order first closed.
class RepairedPage {
public:
    virtual void leftOpen(const std::vector<std::string>& kinds) = 0;

protected:
    ~RepairedPage() = default;
};

// One plug-in's page as the host's settings window shows it.
struct SettingsPage {
    Plugin::PluginSettingsWindow* page = nullptr;  // behind the host's wall (GuardedSettingsPage)
    std::string title;                             // the page's settingsPageTitle, asked once
};

// What a picture of the screen shows.
enum class PictureLayers {
    Everything,  // the game view, the overlay, the settings window, an open list or tooltip, the pointer
    GameView,    // the game view and the overlay alone
};

// The host's screen as a person sees it: the game view with the canvas
// overlay, and over it the host's settings window showing the plug-ins' pages.
//
// One Dear ImGui context holds what a person sees. Its input comes from a
// platform backend (headless_platform.h: the pointer, keys and wheel that the
// setters below hand to the next frame) and its pixels from a renderer backend
// (software_renderer.h), kept apart as Dear ImGui's own backends are; a window
// system's platform and a window's renderer can take their places. A plain
// frame() makes no pixels; screenshot() is a frame that does, and shows that
// frame: the sections as the clicks left them, an open list, a tooltip, the
// scroll position and the pointer (Dear ImGui draws its shape).
//
// The settings window is a Dear ImGui window of the host titled by the page's
// title ("Settings" with several pages), always at the same place and size (kSettingsWindow: top-left corner
// (40, 40), 1140 x 780 pixels, so it covers x 40..1180 and y 40..820 of the
// screen; the page scrolls in it once it is taller). It can be neither moved,
// resized nor collapsed; its title bar is about 20 pixels tall, the page's
// content starts below it. Anything outside that rectangle (and outside a
// tooltip or an open list) is "over no window", e.g. (1500, 500) on the
// default 1920 x 1080 screen; the overlay's default place, (1300, 900), is
// clear of the window. The sections of the page open and close as a person
// clicks their headers, and stay so (Dear ImGui keeps that state); nothing is
// open at first. Where each item is, captureFrame() tells (screen_items.h).
//
// Several pages share the window as the tabs of a tab bar at its top, each
// labelled by its page's title, in the order given; only the chosen tab's page
// is drawn (called), below the tab bar. The first tab is chosen until the user
// clicks another (a click on a tab, as on any item); when the chosen page goes,
// Dear ImGui chooses the one chosen last before it. Each page draws in an ID
// scope of its own, so that two pages may use the same labels (a title that an
// earlier page has too gets one all the same).
//
// Input: the pointer is off the screen until setPointer puts it somewhere. A
// click is a frame with the button down followed by a frame with it up, both
// over the item; a slider drag is a press on the slider, frames with the
// pointer moved while the button stays down, and a release. The settings
// window is on screen before the first frame that can press on it sees the
// button go down, and so is a list that has just opened: a press in the first
// frame of a page, or right after a list opened, is not lost (Dear ImGui
// finds the window under the pointer among those seen in the frame before, so
// the screen lets a frame with the button as it was pass first).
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

    int width() const;
    int height() const;

    // ---- input, as the next frame sees it

    // The pointer at screen pixels from the top-left corner, from now on.
    void setPointer(float x, float y);
    // Where the pointer is; empty while it is off the screen.
    std::optional<std::pair<float, float>> pointer() const;
    // The left button held or not.
    void setButton(bool down);
    bool buttonDown() const;
    // Keys held: Ctrl, and the keys a typed value needs.
    enum class Key { Ctrl, Enter, Escape, Backspace };
    void setKey(Key key, bool down);
    // Characters typed before the next frame (UTF-8); spent by it.
    void type(const std::string& text);
    // Wheel notches turned before the next frame, spent by it: positive turns
    // it towards the user, which scrolls the window under the pointer down.
    void turnWheel(float notches);

    // ---- frames

    // One frame: every drawable of the host runs once on its canvas, then the
    // settings window is drawn with the pages (none: no window), with the
    // input set above. No pixels.
    void frame(Host::HostState& host, const std::vector<SettingsPage>& pages);
    // The same with one page, or none when `page` is null.
    void frame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title);

    // How the pointer stands while captureFrame() looks.
    enum class CapturePointer {
        // Off the screen for that frame unless the button is held, so that no
        // tooltip hides what follows it; the next frame puts it back.
        Parked,
        AsItIs,  // where it is: the frame shows the tooltip of what it rests on
    };
    // frame(), also returning the items the page shows in it (item_capture.h),
    // with the lines of a tooltip.
    ScreenCapture captureFrame(Host::HostState& host, const std::vector<SettingsPage>& pages,
                               CapturePointer pointer = CapturePointer::Parked);
    ScreenCapture captureFrame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                               CapturePointer pointer = CapturePointer::Parked);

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
    // the page builds it rather than by its label: for items that show no
    // text (an invisible button), e.g. {"bar 3"}, or {"Full Stats", "2"} (row 2
    // of the table lives in the tree node's ID scope). The items of an open
    // list live in a window of their own: pass its name, "##Combo_00", as
    // `window`. Runs one more frame of the pages alone (no drawables) with the
    // input as it is, the item focused in it (Dear ImGui then reports where it
    // is). Empty when the item is not drawn (e.g. its section is closed).
    std::optional<ScreenRect> itemRect(Plugin::PluginSettingsWindow& page, const std::string& title,
                                       const std::vector<std::string>& idPath, const std::string& window = {});
    // The same with several pages in the window: `title` says whose item it
    // is. Only the chosen tab's page is drawn, so the items of the others are
    // not found until their tab is clicked.
    std::optional<ScreenRect> itemRect(const std::vector<SettingsPage>& pages, const std::string& title,
                                       const std::vector<std::string>& idPath, const std::string& window = {});

    // Whether the header or tree node of that ID path (as for itemRect) in the
    // page with that title is open.
    bool isOpen(const std::string& title, const std::vector<std::string>& idPath) const;

    // Where the tab of the page with that title was drawn by the last frame;
    // empty when that frame had no tab bar (one page or none) or no such tab.
    std::optional<ScreenRect> tabRect(const std::string& title) const;

    // The title of the page the last frame drew; empty when it drew none.
    std::string shownPage() const;

    // Opens every header and tree node of the pages ("Overlay Settings",
    // "Stats", "Full Stats") from the next frame on, as if the user had
    // clicked each one.
    void openSections();

    // The texts the page shows with every header and tree node open, one per
    // line, as Dear ImGui's text log writes them, trimmed, empty lines and
    // separators dropped: plain text as it reads; a collapsing header as
    // "### Stats ###"; a tree node as "> Full Stats"; a checkbox as
    // "[x] Turn On Overlay" or "[ ] ..."; a slider as its value then its label
    // ("{ 1300.000 } X Location"); a combo as its preview then its label
    // ("{ 5 } Amount Of Previous Games"); the cells of a table row joined by
    // single spaces. Drawn in a context of its own, tall enough for the whole
    // page: what a person sees (open sections, scroll, pointer) is left as it
    // is, and the pointer plays no part.
    std::vector<std::string> pageTexts(Plugin::PluginSettingsWindow& page, const std::string& title);

    // A frame, as frame(), that is also drawn: a picture of what it shows,
    // written as PNG. The game view shows the game's state at the wall clock's
    // time (game_view.h). Empty on success, else the reason.
    std::string screenshot(Host::HostState& host, const std::vector<SettingsPage>& pages, const std::string& pngPath,
                           PictureLayers layers = PictureLayers::Everything);
    // The same with one page, or none when `page` is null.
    std::string screenshot(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                           const std::string& pngPath, PictureLayers layers = PictureLayers::Everything);

    // ---- in a window

    // Puts a window system's platform backend (Dear ImGui's SDL2 one) in the
    // place of the headless one, for the context a person sees: `init` runs
    // with that context current and binds the backend; `newFrame` runs before
    // each of its frames and reports the window's size and the pointer in
    // window pixels, which the screen then maps onto its own pixels (rounded to
    // whole ones) through the letterbox of the last windowFrame; `shutdown`
    // unbinds it when the screen goes. The window system shows its own
    // pointer: frames no longer draw one. From then on the input setters above
    // do nothing, and pointer() and buttonDown() tell what the last frame saw.
    // False when `init` fails (the headless platform is gone all the same).
    bool usePlatform(const std::function<bool()>& init, std::function<void()> newFrame,
                     std::function<void()> shutdown);
    // Runs `work` with the context a person sees current: a window system's
    // events go to its platform backend there.
    void inContext(const std::function<void()>& work);
    // Whether the last frame's Dear ImGui wanted the keyboard (an item being
    // typed into): the window's keys are the page's then, not the game's.
    bool wantsKeyboard() const;
    // Whether the last frame's Dear ImGui had a text field open for typing
    // (io.WantTextInput: a slider Ctrl+clicked), not merely an item held.
    bool typingText() const;
    // Whether the last frame's Dear ImGui wanted the pointer (over a window, or dragging an item).
    bool wantsPointer() const;

    // A frame, as frame(), drawn as a window of width x height pixels shows
    // it: the screen scaled into it through `fit`, black around it; then
    // `hostLayer` (when given) draws the host's own things over everything,
    // in screen pixels but anywhere in the window (the bars included). The
    // picture stays until the next frame that draws. An empty picture when
    // there can be no pixels.
    //
    // A frame whose draw data (the game view, the canvas's overlay, the
    // settings window, the host's layer) would draw exactly the pixels of the
    // last one is not drawn again: the picture is the last one, `changed`
    // false. Telling costs a pass over the draw data (a fingerprint), not
    // over the pixels: an idle window rests. A frame that differs is drawn
    // again only in the tiles it changes (`changedRects`).
    WindowPicture windowFrame(Host::HostState& host, const std::vector<SettingsPage>& pages, int width, int height,
                              const Letterbox& fit, const std::function<void(ImDrawList&)>& hostLayer = {});
    // The host's face (the settings window's) rasterised at that height, for
    // windowFrame's host layer to draw text pixel for pixel in the window:
    // one not in the atlas yet is added before the next windowFrame, and is
    // null until then.
    ImFont* hostFont(int pixels);

    // Writes the last drawn picture (a windowFrame's or a screenshot's) as
    // PNG, through a new file and a rename. Empty on success, else the reason.
    std::string writeLastPicture(const std::string& pngPath) const;
    // The same for a windowFrame's picture, with the pointer drawn in it as a
    // screenshot draws it (Dear ImGui's shape as the last frame asked for it,
    // at its own size), where the window last saw it; none while it is off
    // the window. The picture itself keeps no pointer: the window shows its own.
    std::string writeLastPictureWithPointer(const std::string& pngPath) const;

private:
    ScreenState* state_;  // screen_state.h
};

}  // namespace Velmora::Sim
