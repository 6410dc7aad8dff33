#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/render/screen.h"

namespace Velmora::Sim {

// A person at the host's screen, addressing the settings window's items by
// their labels (screen_items.h) rather than by coordinates. Each action runs
// the frames it takes, through the same input path as a real pointer and
// keyboard: a frame that looks (Screen::captureFrame), then the pointer moved
// onto the item, pressed and released, each seen by a frame. So an action
// works anywhere, the first frame of a page included, and an entry of a list
// that has just opened is found once the list shows.
//
// An item not on screen (in a closed section, scrolled out of the window) is
// not found: the action does nothing and says why. When a list is open and the
// item is not in it, the list is closed first, as a person does by clicking
// beside it (on the settings window's title bar).
//
// Messages name items as `"LABEL"` with `\` before a `"` or `\` of the label;
// with several pages, an item not found is said to be missing from the page
// shown, by its title.
class ScreenDriver {
public:
    ScreenDriver(Screen& screen, Host::HostState& host, std::vector<SettingsPage> pages)
        : screen_(screen), host_(host), pages_(std::move(pages)) {}
    // One page, or none when `page` is null.
    ScreenDriver(Screen& screen, Host::HostState& host, Plugin::PluginSettingsWindow* page, std::string title)
        : screen_(screen), host_(host) {
        if (page != nullptr) pages_.push_back(SettingsPage{page, std::move(title)});
    }

    // Each returns an empty string when it did what it says, else the reason.

    // Clicks the middle of the item whose label is `label`.
    std::string click(const std::string& label);
    // Ticks (or unticks) the checkbox `label`, unless it is so already.
    std::string tick(const std::string& label, bool ticked);
    // Opens the list of the chooser `label` (unless it is open) and clicks its entry `entry`.
    std::string choose(const std::string& label, const std::string& entry);
    // Sets the slider `label` by typing `value` into it, as Ctrl+click lets a
    // person: a value outside the slider's range is taken as typed (Dear
    // ImGui clamps only a dragged slider).
    std::string slide(const std::string& label, const std::string& value);

    // Shows the page whose title is `title`: with several pages, clicks its
    // tab unless it is the one shown; a page alone has no tab and is shown
    // as it is. A title no page has is refused, naming the pages there are.
    std::string showPage(const std::string& title);

    // Rests the pointer (the button up) on the middle of the item `label` for
    // the two frames its tooltip takes to show: Dear ImGui lays a new tooltip
    // out unseen in the first frame that asks for it.
    std::string hover(const std::string& label);

    // Presses at (x, y), moves to (x2, y2) over several frames and lets go there.
    void drag(float x, float y, float x2, float y2);
    // Turns the wheel `notches` over the settings window (positive scrolls
    // down); the pointer moves into the window first when it is elsewhere.
    void scroll(float notches);

    // The items on screen, after the frames that a list just opened needs to show.
    ScreenCapture look();

    // The item on screen whose label is `label`, as the actions pick it: the
    // frontmost, and among those one that answers a click before plain text.
    static const ScreenItem* find(const ScreenCapture& capture, const std::string& label);

    // `"LABEL"` as messages write it.
    static std::string quoted(const std::string& label);

    // Frames of the pointer.
    void hover(float x, float y);
    void clickAt(float x, float y);

private:
    void frame();
    // Looks, closing an open list first when the item is not in it.
    std::optional<ScreenItem> lookFor(const std::string& label, ScreenCapture& capture);
    void closeList();
    // Why `label` was not found: "no item "LABEL" on screen", with the page shown when there are several.
    std::string notFound(const std::string& label) const;

    Screen& screen_;
    Host::HostState& host_;
    std::vector<SettingsPage> pages_;
};

}  // namespace Velmora::Sim
