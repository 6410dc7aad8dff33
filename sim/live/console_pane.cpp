/*
 * Keeps the console's log, capped at kKeptLines, with a scroll offset counted back from the newest
 * line. It sets the pane over the screen's bottom third, its sizes given in window pixels and
 * divided by the letterbox's scale into screen pixels. It draws through ImGui's draw list: the
 * keys' line in row 0, log rows 1 to shownLines ending at the line back() from the newest, and the
 * command line in the row below them.
 */
#include "sim/live/console_pane.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

namespace Velmora::Sim {
namespace {

// In window pixels, as the strips' text.
constexpr float kTextPixels = 14.0f;
// Leaves (17 − 14) / 2 = 1.5 window pixels above each line's text; lineTop adds that inset.
constexpr float kLinePixels = 17.0f;
constexpr float kMarginPixels = 8.0f;

constexpr const char* kKeys =
    "console   Return runs   Tab completes   Up/Down history   PageUp/PageDown scroll   ` or Escape closes";

ImU32 colourOf(ConsoleLineKind kind) {
    switch (kind) {
        case ConsoleLineKind::Log: return IM_COL32(214, 218, 224, 255);
        case ConsoleLineKind::Command: return IM_COL32(120, 200, 255, 255);
        case ConsoleLineKind::Output: return IM_COL32(245, 245, 245, 255);
        case ConsoleLineKind::Error: return IM_COL32(255, 84, 84, 255);
    }
    // Reached only for a value outside the four kinds the switch names.
    return IM_COL32(255, 255, 255, 255);
}

}  // namespace

void ConsolePane::add(std::string text, ConsoleLineKind kind) {
    lines_.push_back(ConsoleLine{std::move(text), kind});
    // While scrolled back, each new line raises back_ by one, so the lines in view stay the same.
    if (back_ > 0) ++back_;
    if (lines_.size() > kKeptLines) lines_.pop_front();
    // lines_ is not empty after the push, so size() − 1 cannot wrap; e.g. back_ 9,999 on a full
    // log becomes 10,000, and after the pop it is clamped to 9,999.
    back_ = std::min(back_, lines_.size() - 1);
}

void ConsolePane::scroll(long count, int shown) {
    // The oldest line may reach the top of a full view and no further: 50 lines with 20 shown let
    // back_ go up to 30, and `shown` counts as at least 1.
    const long furthest = std::max(0L, static_cast<long>(lines_.size()) - std::max(1, shown));
    back_ = static_cast<std::size_t>(std::clamp(static_cast<long>(back_) + count, 0L, furthest));
}

ConsolePaneLayout consolePaneLayout(const Letterbox& fit) {
    ConsolePaneLayout layout;
    // In 1920 x 1080 screen coordinates: y from 720 to 1080 is the bottom third.
    layout.rect = ScreenRect{0.0f, 720.0f, 1920.0f, 1080.0f};
    layout.textSize = kTextPixels / fit.scale;
    layout.lineHeight = kLinePixels / fit.scale;
    layout.margin = kMarginPixels / fit.scale;
    // The keys' line and the command line take two.
    const float room = layout.rect.maxY - layout.rect.minY - 2.0f * layout.margin;
    // At scale 1: room is 360 − 16 = 344, 344 / 17 gives 20 rows, and 18 of them are left for the
    // log; at scale 0.5 it is 328 / 34, 9 rows, 7 log lines. The max() keeps a large scale-down
    // from going below zero.
    layout.shownLines = std::max(0, static_cast<int>(room / layout.lineHeight) - 2);
    return layout;
}

void drawConsolePane(ImDrawList& list, const Letterbox& fit, const ConsolePane& pane, const ConsoleInput& input) {
    const ConsolePaneLayout layout = consolePaneLayout(fit);
    const ScreenRect& r = layout.rect;
    ImFont* font = ImGui::GetFont();
    list.AddRectFilled(ImVec2(r.minX, r.minY), ImVec2(r.maxX, r.maxY), IM_COL32(8, 10, 14, 250));
    list.AddRectFilled(ImVec2(r.minX, r.minY), ImVec2(r.maxX, r.minY + 2.0f / fit.scale), IM_COL32(90, 150, 220, 255));
    list.PushClipRect(ImVec2(r.minX, r.minY), ImVec2(r.maxX, r.maxY), true);

    const float left = r.minX + layout.margin;
    const float right = r.maxX - layout.margin;
    const float inset = (layout.lineHeight - layout.textSize) / 2.0f;
    const auto lineTop = [&](int row) { return r.minY + layout.margin + static_cast<float>(row) * layout.lineHeight + inset; };

    // With no log rows the keys' line is not drawn either.
    if (layout.shownLines > 0) {
        std::string keys = kKeys;
        if (pane.back() > 0) keys += "   (" + std::to_string(pane.back()) + " newer below)";
        list.AddText(font, layout.textSize, ImVec2(left, lineTop(0)), IM_COL32(140, 150, 166, 255), keys.c_str());
    }
    // The log, its newest shown line just above the command line.
    const std::deque<ConsoleLine>& lines = pane.lines();
    // Row r shows entry newest − (shownLines − 1 − r), so the bottom row holds newest: 100 lines,
    // back 0 and 18 rows show entries 82 to 99.
    const long newest = static_cast<long>(lines.size()) - 1 - static_cast<long>(pane.back());
    for (int row = 0; row < layout.shownLines; ++row) {
        const long index = newest - (layout.shownLines - 1 - row);
        // With fewer lines than rows, the top rows stay empty.
        if (index < 0) continue;
        const ConsoleLine& line = lines[static_cast<std::size_t>(index)];
        const char* text = line.text.c_str();
        list.AddText(font, layout.textSize, ImVec2(left, lineTop(row + 1)), colourOf(line.kind), text,
                     text + line.text.size());
    }

    // The command line, slid left as far as the cursor needs to stay in view.
    const std::string shown = "> " + input.text();
    const float top = std::max(lineTop(layout.shownLines + 1), r.minY);
    // Measures "> " plus the bytes before the cursor, hence the 2 added to the cursor's byte
    // offset.
    const float cursorX = font->CalcTextSizeA(layout.textSize, FLT_MAX, 0.0f, shown.c_str(),
                                              shown.c_str() + 2 + input.cursor()).x;
    // A slide happens only once the cursor passes the right margin, and then puts it on that
    // margin; the clip rect hides what slides off the left.
    const float slide = std::max(0.0f, cursorX - (right - left));
    list.AddText(font, layout.textSize, ImVec2(left - slide, top), IM_COL32(255, 255, 255, 255), shown.c_str(),
                 shown.c_str() + shown.size());
    const float x = left - slide + cursorX;
    list.AddRectFilled(ImVec2(x, top), ImVec2(x + 2.0f / fit.scale, top + layout.textSize),
                       IM_COL32(255, 255, 255, 255));
    list.PopClipRect();
}

}  // namespace Velmora::Sim
