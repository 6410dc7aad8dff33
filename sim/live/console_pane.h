#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "sim/live/console_input.h"
#include "sim/render/letterbox.h"
#include "sim/render/screen_items.h"

struct ImDrawList;

namespace Velmora::Sim {

// What a line of live's console is: the host's console log, a command typed
// (shown as "> LINE"), what a command printed, or why it failed (in red).
enum class ConsoleLineKind : std::uint8_t { Log, Command, Output, Error };

struct ConsoleLine {
    std::string text;
    ConsoleLineKind kind = ConsoleLineKind::Log;
};

// The lines live's console shows, newest at the bottom, and how far back it
// is scrolled. It keeps the newest kKeptLines, as the host's console log
// does, so that a long session's memory stays flat.
class ConsolePane {
public:
    static constexpr std::size_t kKeptLines = 10'000;

    void add(std::string text, ConsoleLineKind kind);
    const std::deque<ConsoleLine>& lines() const { return lines_; }

    // How many lines the view is scrolled back from the newest (0: the
    // newest line shows at the bottom). A line added while scrolled back
    // leaves the view where it is.
    std::size_t back() const { return back_; }
    // Scrolls `count` lines back (negative: towards the newest), no further
    // than the oldest line with `shown` lines in view.
    void scroll(long count, int shown);

private:
    std::deque<ConsoleLine> lines_;
    std::size_t back_ = 0;
};

// Where the console shows: over the bottom third of the 1920 x 1080 screen,
// its text the size of the strips' in the window whatever the screen's scale.
struct ConsolePaneLayout {
    ScreenRect rect;          // in screen pixels
    float textSize = 0.0f;    // in screen pixels, as the others below
    float lineHeight = 0.0f;
    float margin = 0.0f;
    int shownLines = 0;       // log lines in view, above the command line
};
ConsolePaneLayout consolePaneLayout(const Letterbox& fit);

// Draws the console, in screen pixels through `fit` as the strips are: a
// line of the keys at the top, the log, the command line with its cursor.
void drawConsolePane(ImDrawList& list, const Letterbox& fit, const ConsolePane& pane, const ConsoleInput& input);

}  // namespace Velmora::Sim
