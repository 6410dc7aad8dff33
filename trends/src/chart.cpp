/*
 * Draws one figure of the newest games as a bar chart into the current ImGui window's draw list.
 * drawTrendChart fits a plot rectangle inside fixed margins. It derives a scale from 0 to a round
 * top above every bar, rolling-average point and the all-time average among the games shown. It
 * then paints the grid with its value labels, the bars, the date labels, the rolling-average line
 * and the dashed all-time line, in that order, so later layers lie over earlier ones. Hover comes
 * from one invisible button per slot, laid out before the bars, so the hovered bar is brightened
 * and its tooltip opened in the same frame.
 */
#include "chart.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "number_text.h"
#include "trends_csv.h"
#include "utc_time.h"

namespace Trends {
namespace {

// Room around the plot for the value labels, the legend and the dates.
constexpr float kLeftMargin = 64.0f;
// The widest margin: the all-time average's label and value are written 8 pixels right of the
// plot's right edge.
constexpr float kRightMargin = 110.0f;
constexpr float kTopMargin = 30.0f;
constexpr float kBottomMargin = 30.0f;
// Bars never grow wider than a tenth of the plot, however few games there are.
constexpr std::size_t kFewestSlots = 10;
// Each bar takes this share of its slot, leaving a gap between neighbours. With a 500-pixel plot
// and 10 slots, a 50-pixel slot gets a 36-pixel bar.
constexpr float kBarShare = 0.72f;
// The least distance between the centres of two date labels; an older game closer than this to the
// last labelled one gets no date.
constexpr float kDateLabelRoom = 60.0f;
// The least a bar rises above the axis: a game whose value is 0 still shows
// that it is there, rather than looking like a gap in the data.
constexpr float kLeastBarHeight = 3.0f;

// Each result has a brighter variant, used for the bar under the pointer.
const ImU32 kWinColour = IM_COL32(72, 186, 96, 255);
const ImU32 kWinHoveredColour = IM_COL32(120, 230, 140, 255);
const ImU32 kLossColour = IM_COL32(214, 72, 72, 255);
const ImU32 kLossHoveredColour = IM_COL32(250, 120, 120, 255);
const ImU32 kRollingColour = IM_COL32(110, 185, 255, 255);
const ImU32 kAllTimeColour = IM_COL32(245, 200, 70, 255);
const ImU32 kGridColour = IM_COL32(255, 255, 255, 28);
const ImU32 kAxisColour = IM_COL32(255, 255, 255, 110);
const ImU32 kLabelColour = IM_COL32(200, 204, 214, 255);
const ImU32 kPlotBackground = IM_COL32(20, 23, 31, 255);

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    // The negated test also catches NaN and a raw of 0 (no games, or all values 0), where log10
    // gives no usable power; the scale then steps by 1.
    if (!(raw > 0.0)) return 1.0;
    // For raw 37: power 10, fraction 3.7, step 50. For raw 0.12: power 0.1, fraction 1.2, step
    // 0.2.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// Enough decimals to tell grid steps apart: 0 for steps of 1 or more, 1 for 0.5, 0.2 or 0.1, 2 for
// 0.05, never more than 3. The 1e-9 keeps an exact 0.1 from rounding up to 2.
int decimalsFor(double step) {
    return step >= 1.0 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// An explicit end is passed because a string_view need not be followed by a NUL; textWidth does
// the same.
void addText(ImDrawList& draw, ImVec2 at, ImU32 colour, std::string_view text) {
    draw.AddText(at, colour, text.data(), text.data() + text.size());
}

float textWidth(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// Dashes of 9 pixels start every 15 pixels from x0; the last one is cut at x1, so it never runs
// past the plot.
void dashedLine(ImDrawList& draw, float x0, float x1, float y, ImU32 colour) {
    constexpr float kDash = 9.0f;
    constexpr float kGap = 6.0f;
    for (float x = x0; x < x1; x += kDash + kGap) {
        draw.AddLine(ImVec2(x, y), ImVec2(std::min(x + kDash, x1), y), colour, 2.0f);
    }
}

// The legend, right to left along the top.
void drawLegend(ImDrawList& draw, ImVec2 topLeft, float width) {
    const float lineHeight = ImGui::GetTextLineHeight();
    float x = topLeft.x + width;
    const float y = topLeft.y + 4.0f;
    // Each entry moves x leftward: first the label's width, then 26 pixels for the swatch centred
    // on the text's middle, then 18 more as the gap before the next entry. Entries called first
    // therefore end up rightmost.
    const auto entry = [&](std::string_view label, auto drawSwatch) {
        x -= textWidth(label);
        addText(draw, ImVec2(x, y), kLabelColour, label);
        x -= 26.0f;
        drawSwatch(ImVec2(x, y + lineHeight / 2.0f));
        x -= 18.0f;
    };
    // Called right to left, so on screen the legend reads Win, Loss, 5-game average, All-time
    // average.
    entry("All-time average", [&](ImVec2 at) { dashedLine(draw, at.x, at.x + 20.0f, at.y, kAllTimeColour); });
    entry("5-game average", [&](ImVec2 at) {
        draw.AddLine(at, ImVec2(at.x + 20.0f, at.y), kRollingColour, 2.5f);
    });
    entry("Loss", [&](ImVec2 at) {
        draw.AddRectFilled(ImVec2(at.x + 5.0f, at.y - 6.0f), ImVec2(at.x + 17.0f, at.y + 6.0f), kLossColour);
    });
    entry("Win", [&](ImVec2 at) {
        draw.AddRectFilled(ImVec2(at.x + 5.0f, at.y - 6.0f), ImVec2(at.x + 17.0f, at.y + 6.0f), kWinColour);
    });
}

// The game's row as the file holds it, one column a line.
void drawRowTooltip(const TrendHistory& history, std::size_t index) {
    // index counts from the oldest row held, not from the first slot shown.
    const GameRow& row = history.rows()[index];
    char ended[kUtcTextSize];
    formatUtc(row.endedSeconds, ended);
    ImGui::BeginTooltip();
    ImGui::Text("Game %zu of %zu: %s", index + 1, history.size(), row.won ? "Win" : "Loss");
    ImGui::Separator();
    // Every value starts at one x, the width of "small_pads" plus 24 pixels, so the values line up
    // as a column.
    const float valueColumn = ImGui::CalcTextSize("small_pads").x + 24.0f;
    const auto line = [&](std::string_view column, std::string_view value) {
        ImGui::TextUnformatted(column.data(), column.data() + column.size());
        ImGui::SameLine(valueColumn);
        ImGui::TextUnformatted(value.data(), value.data() + value.size());
    };
    line("ended_utc", std::string_view(ended, kUtcTextSize));
    line("mode", modeName(row.mode));
    line("result", row.won ? "W" : "L");
    for (std::size_t i = 0; i < kFigureCount; ++i) {
        char number[24];
        // Counts are written as plain integers; reals go through formatThousandths, which always
        // writes three decimals, as the file does.
        const std::size_t length =
            kFigures[i].whole ? static_cast<std::size_t>(std::to_chars(number, number + sizeof number, row.figures[i]).ptr - number)
                              : formatThousandths(row.figures[i], number);
        line(kFigures[i].column, std::string_view(number, length));
    }
    ImGui::EndTooltip();
}

}  // namespace

// newest caps how many recent rows are drawn. With 25 rows and newest 10, count is 10 and first is
// 15, so rows 15 to 24 fill slots 0 to 9.
void drawTrendChart(const TrendHistory& history, Figure figure, std::size_t newest) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The width never falls below both margins plus 100 pixels, so the plot keeps a positive width
    // in a narrow window.
    const float width = std::max(ImGui::GetContentRegionAvail().x, kLeftMargin + kRightMargin + 100.0f);
    const ImVec2 plotMin(origin.x + kLeftMargin, origin.y + kTopMargin);
    // The plot's height is kChartHeight less the top and bottom margins: 440 - 60 = 380 pixels.
    const ImVec2 plotMax(origin.x + width - kRightMargin, origin.y + kChartHeight - kBottomMargin);
    const float plotWidth = plotMax.x - plotMin.x;
    const float plotHeight = plotMax.y - plotMin.y;

    const std::size_t count = std::min(newest, history.size());
    const std::size_t first = history.size() - count;
    // Averages every row held, not only those shown. It still enters the scale below, so its
    // dashed line stays inside the plot.
    const double allTime = history.allTimeAverage(figure);

    // The scale: from 0 to a round value above every bar and line shown.
    double highest = allTime;
    for (std::size_t i = first; i < history.size(); ++i) {
        highest = std::max({highest, history.rows()[i].value(figure), history.rollingAverage(i, figure, kRollingSpan)});
    }
    // The step is the round value at or above a quarter of the highest, giving about four
    // gridlines. The top is the least multiple of the step at or above the highest, and at least
    // one step. Example: highest 37 gives step 10 (37 / 4 = 9.25, rounded up to 10) and top 40.
    // The 1e-9 keeps an exact 40 from becoming 50.
    const double step = niceStep(highest / 4.0);
    const double top = std::max(step, std::ceil(highest / step - 1e-9) * step);
    // Maps a value to screen y: 0 at the axis, top at the plot's upper edge. The clamp keeps any
    // value from leaving the plot.
    const auto yOf = [&](double value) {
        return plotMax.y - static_cast<float>(std::clamp(value / top, 0.0, 1.0)) * plotHeight;
    };

    draw.AddRectFilled(plotMin, plotMax, kPlotBackground, 4.0f);
    drawLegend(draw, origin, width - kRightMargin);

    // Values up the left.
    const int decimals = decimalsFor(step);
    const float lineHeight = ImGui::GetTextLineHeight();
    // Going to top plus half a step tolerates rounding in the repeated additions, so the last
    // gridline at top is not lost. Step 10 and top 40 give lines at 0, 10, 20, 30 and 40.
    for (double value = 0.0; value <= top + step / 2.0; value += step) {
        const float y = yOf(value);
        draw.AddLine(ImVec2(plotMin.x, y), ImVec2(plotMax.x, y), kGridColour);
        const NumberText label = fixed(value, decimals);
        // Each label is right-aligned 8 pixels left of the axis and centred on its gridline.
        addText(draw, ImVec2(plotMin.x - 8.0f - textWidth(label.view()), y - lineHeight / 2.0f), kLabelColour,
                label.view());
    }
    draw.AddLine(ImVec2(plotMin.x, plotMin.y), ImVec2(plotMin.x, plotMax.y), kAxisColour);
    draw.AddLine(ImVec2(plotMin.x, plotMax.y), ImVec2(plotMax.x, plotMax.y), kAxisColour);

    // One column per game, each an item the pointer can rest on.
    const float slot = plotWidth / static_cast<float>(std::max(count, kFewestSlots));
    // count stands for no bar hovered.
    std::size_t hovered = count;
    for (std::size_t i = 0; i < count; ++i) {
        char id[32];
        // Numbered ids give each button its own ImGui id within the window.
        std::snprintf(id, sizeof id, "bar %zu", i + 1);
        // Each button covers its slot's full height, so resting anywhere in the column selects
        // that game. A width of at least 1 pixel keeps the button's size above zero in a very
        // narrow plot.
        ImGui::SetCursorScreenPos(ImVec2(plotMin.x + slot * static_cast<float>(i), plotMin.y));
        ImGui::InvisibleButton(id, ImVec2(std::max(slot, 1.0f), plotHeight));
        if (ImGui::IsItemHovered()) hovered = i;
    }

    // Bars keep at least 1 pixel of width, however many games share the plot.
    const float barWidth = std::max(1.0f, slot * kBarShare);
    for (std::size_t i = 0; i < count; ++i) {
        const GameRow& row = history.rows()[first + i];
        const float centre = plotMin.x + slot * (static_cast<float>(i) + 0.5f);
        const bool isHovered = i == hovered;
        const ImU32 colour =
            row.won ? (isHovered ? kWinHoveredColour : kWinColour) : (isHovered ? kLossHoveredColour : kLossColour);
        // y is the bar's top. The min lifts it at least kLeastBarHeight above the axis, so a value
        // of 0 still shows.
        const float y = std::min(yOf(row.value(figure)), plotMax.y - kLeastBarHeight);
        draw.AddRectFilled(ImVec2(centre - barWidth / 2.0f, y), ImVec2(centre + barWidth / 2.0f, plotMax.y), colour);
    }

    // Dates along the bottom, from the newest game back: a label where the day
    // changes, as many as there is room for.
    float lastLabelCentre = plotMax.x + kDateLabelRoom;
    std::int64_t lastLabelDay = 0;
    // Walks from the newest game back. The newest is always labelled; an older one only when its
    // UTC day differs from the last labelled day and its centre lies at least kDateLabelRoom to
    // the left of that label.
    for (std::size_t i = count; i-- > 0;) {
        const GameRow& row = history.rows()[first + i];
        // Whole days since 1970: the integer division groups games by UTC date.
        const std::int64_t day = row.endedSeconds / 86'400;
        const float centre = plotMin.x + slot * (static_cast<float>(i) + 0.5f);
        const bool isNewest = i + 1 == count;
        if (!isNewest && (day == lastLabelDay || lastLabelCentre - centre < kDateLabelRoom)) continue;
        char date[8];
        const std::string_view text(date, formatShortDate(row.endedSeconds, date));
        addText(draw, ImVec2(centre - textWidth(text) / 2.0f, plotMax.y + 6.0f), kLabelColour, text);
        draw.AddLine(ImVec2(centre, plotMax.y), ImVec2(centre, plotMax.y + 4.0f), kAxisColour);
        lastLabelCentre = centre;
        lastLabelDay = day;
    }

    // The rolling average through the bars' centres.
    if (count > 0) {
        // The fixed array holds 128 points. With more games shown, only the newest 128 are joined:
        // with 200 games, skip is 72 and the line starts at slot 72.
        ImVec2 points[128];
        const std::size_t shown = std::min<std::size_t>(count, std::size(points));
        const std::size_t skip = count - shown;
        for (std::size_t i = 0; i < shown; ++i) {
            const std::size_t index = first + skip + i;
            // x uses the slot number skip + i, so each point sits on its bar's centre.
            points[i] = ImVec2(plotMin.x + slot * (static_cast<float>(skip + i) + 0.5f),
                               yOf(history.rollingAverage(index, figure, kRollingSpan)));
        }
        // A single point has no segment to join, so it is drawn as a dot.
        if (shown == 1) {
            draw.AddCircleFilled(points[0], 3.5f, kRollingColour);
        } else {
            draw.AddPolyline(points, static_cast<int>(shown), kRollingColour, ImDrawFlags_None, 2.5f);
        }
    }

    // The all-time average across the plot, its value at the right end.
    if (!history.empty()) {
        const float y = yOf(allTime);
        dashedLine(draw, plotMin.x, plotMax.x, y, kAllTimeColour);
        // One decimal more than the grid labels, so the value reads finer than the scale.
        const NumberText value = fixed(allTime, decimals + 1);
        // The label sits one text line above the value, which is written level with the dashed
        // line.
        addText(draw, ImVec2(plotMax.x + 8.0f, y - lineHeight), kAllTimeColour, "all time");
        addText(draw, ImVec2(plotMax.x + 8.0f, y), kAllTimeColour, value.view());
    } else {
        constexpr std::string_view kEmpty = "No games yet: the chart fills as matches end.";
        addText(draw,
                ImVec2(plotMin.x + (plotWidth - textWidth(kEmpty)) / 2.0f, plotMin.y + (plotHeight - lineHeight) / 2.0f),
                kLabelColour, kEmpty);
    }

    // The chart takes its place in the window's layout.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, kChartHeight));

    // first + hovered turns the slot number back into a row index.
    if (hovered < count) drawRowTooltip(history, first + hovered);
}

}  // namespace Trends
