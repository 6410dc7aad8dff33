/*
 * Drives the Screen as a person would, by labels. Each action first looks with captureFrame,
 * repeated until the capture settles, and finds the item with find. When an open list does not
 * hold the item, the driver closes that list and looks again. It then moves, presses and releases
 * the pointer, with one frame for each change of input. Failures come back as strings built with
 * quoted, and notFound adds the page shown when there are several pages. The driver keeps no state
 * beyond the screen, host and pages it was given, so each action starts from what the screen
 * shows.
 */
#include "sim/render/screen_driver.h"

#include <algorithm>
#include <cmath>

namespace Velmora::Sim {
namespace {

// A list that has just opened is laid out in its first frame and shows in the next.
constexpr int kMostFramesToSettle = 3;

// Frames a drag takes between its press and its release.
constexpr int kDragSteps = 4;

// Where a click lands on an item: its middle, on whole pixels as Dear ImGui keeps the pointer.
float middle(float from, float to) {
    // Floors the midpoint: an item spanning 40 to 61 is clicked at 50, not 50.5.
    return std::floor((from + to) / 2.0f);
}

bool anyInList(const ScreenCapture& capture) {
    for (const ScreenItem& item : capture.items) {
        if (item.inList) return true;
    }
    return false;
}

}  // namespace

// Puts a backslash before each double quote or backslash and writes a newline as backslash-n, then
// wraps the result in double quotes. A label of one quote character comes out as four characters:
// quote, backslash, quote, quote.
std::string ScreenDriver::quoted(const std::string& label) {
    std::string text = "\"";
    for (const char c : label) {
        if (c == '"' || c == '\\') text += '\\';
        if (c == '\n') {
            text += "\\n";
            continue;
        }
        text += c;
    }
    return text + "\"";
}

// Among items with exactly this label, a higher layer always wins. On equal layers a non-text item
// replaces a text one; otherwise the first one seen is kept. Null when nothing matches.
const ScreenItem* ScreenDriver::find(const ScreenCapture& capture, const std::string& label) {
    const ScreenItem* best = nullptr;
    for (const ScreenItem& item : capture.items) {
        if (item.label != label) continue;
        const bool answers = item.kind != ItemKind::Text;
        const bool bestAnswers = best != nullptr && best->kind != ItemKind::Text;
        if (best == nullptr || item.layer > best->layer || (item.layer == best->layer && answers && !bestAnswers)) {
            best = &item;
        }
    }
    return best;
}

void ScreenDriver::frame() {
    screen_.frame(host_, pages_);
}

// The button is released so that this frame only moves the pointer, and Dear ImGui knows the
// window under it before any press frame.
void ScreenDriver::hover(float x, float y) {
    screen_.setPointer(x, y);
    screen_.setButton(false);
    frame();
}

// Three frames at one point: a hover, the press and the release.
void ScreenDriver::clickAt(float x, float y) {
    hover(x, y);
    screen_.setButton(true);
    frame();
    screen_.setButton(false);
    frame();
}

ScreenCapture ScreenDriver::look() {
    ScreenCapture capture = screen_.captureFrame(host_, pages_);
    // At most kMostFramesToSettle (3) captures: the first, plus up to two more while the capture
    // reports itself unsettled, so a list that has just opened gets a frame to lay out and one to
    // show.
    for (int i = 1; i < kMostFramesToSettle && !capture.settled; ++i) {
        capture = screen_.captureFrame(host_, pages_);
    }
    return capture;
}

void ScreenDriver::closeList() {
    // The title bar holds nothing to click: a click there only takes the
    // focus back from the list, which closes it.
    const ScreenRect& window = Screen::kSettingsWindow;
    // Aims 12 pixels left of the window's right edge and 8 below its top: with kSettingsWindow
    // that is (1168, 48), within the title bar.
    clickAt(window.maxX - 12.0f, window.minY + 8.0f);
}

std::optional<ScreenItem> ScreenDriver::lookFor(const std::string& label, ScreenCapture& capture) {
    capture = look();
    const ScreenItem* item = find(capture, label);
    if (item == nullptr) {
        // What has just appeared (a tab bar's tabs) may show from the next frame on: a second look.
        capture = look();
        item = find(capture, label);
    }
    // A list counts as open when the capture ended at one or holds any list entry. If the item is
    // missing or not in the list, the list is closed and the search runs again on the screen
    // without it.
    const bool listOpen = capture.endedAtList || anyInList(capture);
    if (listOpen && (item == nullptr || !item->inList)) {
        closeList();
        capture = look();
        item = find(capture, label);
    }
    if (item == nullptr) return std::nullopt;
    return *item;
}

std::string ScreenDriver::notFound(const std::string& label) const {
    std::string reason = "no item " + quoted(label) + " on screen";
    // Names the page shown only when there is more than one page and a page was drawn.
    if (pages_.size() > 1 && !screen_.shownPage().empty()) reason += " (the page shown is " + quoted(screen_.shownPage()) + ")";
    return reason;
}

std::string ScreenDriver::showPage(const std::string& title) {
    const auto titled = [&](const SettingsPage& page) { return page.title == title; };
    // An unknown title is refused before any frame runs, listing the titles in order: a single
    // page "A" gives '; the page is "A"'.
    if (std::none_of(pages_.begin(), pages_.end(), titled)) {
        std::string titles;
        for (const SettingsPage& page : pages_) titles += (titles.empty() ? "" : ", ") + quoted(page.title);
        return "no page " + quoted(title) + (pages_.empty() ? std::string(": no plug-in has a page")
                                                            : (pages_.size() == 1 ? "; the page is " : "; the pages are ") + titles);
    }
    // Looks first, so shownPage and tabRect report a current frame.
    look();
    if (screen_.shownPage() == title) return {};
    // A tab that has just appeared (a page just loaded) shows from the next frame on.
    std::optional<ScreenRect> tab = screen_.tabRect(title);
    if (!tab) {
        look();
        tab = screen_.tabRect(title);
    }
    if (!tab) return "the tab of the page " + quoted(title) + " is not on screen";
    clickAt(middle(tab->minX, tab->maxX), middle(tab->minY, tab->maxY));
    // An extra frame lets the newly chosen tab's page be drawn before shownPage is checked.
    frame();
    if (screen_.shownPage() != title) {
        return "the tab of the page " + quoted(title) + " did not take the click (the page shown is " +
               quoted(screen_.shownPage()) + ")";
    }
    return {};
}

std::string ScreenDriver::click(const std::string& label) {
    ScreenCapture capture;
    const std::optional<ScreenItem> item = lookFor(label, capture);
    if (!item) return notFound(label);
    clickAt(middle(item->rect.minX, item->rect.maxX), middle(item->rect.minY, item->rect.maxY));
    return {};
}

std::string ScreenDriver::hover(const std::string& label) {
    ScreenCapture capture;
    const std::optional<ScreenItem> item = lookFor(label, capture);
    if (!item) return notFound(label);
    hover(middle(item->rect.minX, item->rect.maxX), middle(item->rect.minY, item->rect.maxY));
    // hover(x, y) ran one frame; this second frame is the one in which the tooltip shows.
    frame();
    return {};
}

std::string ScreenDriver::tick(const std::string& label, bool ticked) {
    ScreenCapture capture;
    const std::optional<ScreenItem> item = lookFor(label, capture);
    if (!item) return notFound(label);
    if (item->kind != ItemKind::Checkbox) {
        return quoted(label) + " is a " + kindName(item->kind) + ", not a checkbox";
    }
    // Already in the wanted state: no click, and success.
    if (item->checked == ticked) return {};
    clickAt(middle(item->rect.minX, item->rect.maxX), middle(item->rect.minY, item->rect.maxY));
    // Looks again after the click to confirm the change, so that a checkbox that ignored the click
    // is reported.
    capture = look();
    const ScreenItem* after = find(capture, label);
    if (after == nullptr || after->checked != ticked) {
        return quoted(label) + " did not take the click: it is still " + (ticked ? "unticked" : "ticked");
    }
    return {};
}

std::string ScreenDriver::choose(const std::string& label, const std::string& entry) {
    ScreenCapture capture;
    std::optional<ScreenItem> chooser = lookFor(label, capture);
    if (!chooser) return notFound(label);
    if (chooser->kind != ItemKind::Combo) {
        return quoted(label) + " is a " + kindName(chooser->kind) + ", not a list to choose from";
    }
    // A closed combo is clicked open and looked at again, and look waits for the list to show; an
    // open one is used as it is.
    if (!chooser->open) {
        clickAt(middle(chooser->rect.minX, chooser->rect.maxX), middle(chooser->rect.minY, chooser->rect.maxY));
        capture = look();
    }
    const ScreenItem* found = nullptr;
    for (const ScreenItem& item : capture.items) {
        // Only list entries count, and among same-named entries the frontmost wins.
        if (item.inList && item.label == entry && (found == nullptr || item.layer > found->layer)) found = &item;
    }
    if (found == nullptr) {
        const bool listShown = anyInList(capture);
        // When the list showed but lacks the entry, it is closed before returning; when no list
        // showed, nothing is closed.
        if (listShown) closeList();
        return listShown ? "the list " + quoted(label) + " has no entry " + quoted(entry)
                         : "the list " + quoted(label) + " did not open";
    }
    clickAt(middle(found->rect.minX, found->rect.maxX), middle(found->rect.minY, found->rect.maxY));
    return {};
}

std::string ScreenDriver::slide(const std::string& label, const std::string& value) {
    ScreenCapture capture;
    const std::optional<ScreenItem> item = lookFor(label, capture);
    if (!item) return notFound(label);
    if (item->kind != ItemKind::Slider) {
        return quoted(label) + " is a " + kindName(item->kind) + ", not a slider";
    }
    // Ctrl+click turns the slider into a field with its text selected; what
    // is typed replaces it, and Enter hands it over.
    hover(middle(item->rect.minX, item->rect.maxX), middle(item->rect.minY, item->rect.maxY));
    // Ctrl is held through the press and let go with the button. The next frames type the value,
    // then press and release Enter, each change seen by a frame of its own.
    screen_.setKey(Screen::Key::Ctrl, true);
    screen_.setButton(true);
    frame();
    screen_.setButton(false);
    screen_.setKey(Screen::Key::Ctrl, false);
    frame();
    screen_.type(value);
    frame();
    screen_.setKey(Screen::Key::Enter, true);
    frame();
    screen_.setKey(Screen::Key::Enter, false);
    frame();
    // Success means only that the input was given: the value the slider took is not read back.
    return {};
}

void ScreenDriver::drag(float x, float y, float x2, float y2) {
    hover(x, y);
    screen_.setButton(true);
    frame();
    // The pointer moves in kDragSteps (4) equal steps, one frame each, while the button is down.
    // From (0, 0) to (100, 0) it passes x = 25, 50, 75 and 100, then the button is released there.
    for (int step = 1; step <= kDragSteps; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(kDragSteps);
        screen_.setPointer(x + (x2 - x) * t, y + (y2 - y) * t);
        frame();
    }
    screen_.setButton(false);
    frame();
}

void ScreenDriver::scroll(float notches) {
    const ScreenRect& window = Screen::kSettingsWindow;
    const auto pointer = screen_.pointer();
    // When the pointer is off the screen or outside the window, it first moves to the window's
    // centre, (610, 430), and a frame sees it there, so the wheel turns over that window.
    if (!pointer || !window.contains(pointer->first, pointer->second)) {
        screen_.setPointer(window.centerX(), window.centerY());
        frame();
    }
    screen_.turnWheel(notches);
    frame();
}

}  // namespace Velmora::Sim
