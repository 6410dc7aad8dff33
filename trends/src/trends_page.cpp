/*
 * Draws the plug-in's settings page from top to bottom: two combos choose how many recent games
 * and which figure to chart, then come the chart and a line comparing this session's average with
 * all time's. Below them are the running match's figures and the overlay controls. Those controls
 * write the console variables that registerOverlaySettings created, and that code's change
 * callbacks then update the overlay.
 */
#include <imgui.h>

#include <array>
#include <string>

#include "chart.h"
#include "number_text.h"
#include "trends_plugin.h"

namespace {

// Kept parallel with kGamesChoiceTexts: gamesChoice_ indexes both arrays.
constexpr std::array<std::size_t, 4> kGamesChoices{10, 25, 50, 100};
constexpr std::array<const char*, 4> kGamesChoiceTexts{"10", "25", "50", "100"};

void text(const std::string& line) {
    ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
}

std::string figureText(Trends::Figure figure, double value) {
    std::string out(Trends::fixed(value, 1).view());
    // Only the two percentage figures get a suffix, such as "37.5%".
    if (figure == Trends::EmptyPct || figure == Trends::FullPct) out += '%';
    return out;
}

std::string gamesText(std::size_t count) {
    // Singular for exactly one: "1 game", but "0 games" and "2 games".
    return std::to_string(count) + (count == 1 ? " game" : " games");
}

}  // namespace

std::string QuellixTrends::settingsPageTitle() {
    return "Quellix Trends";
}

void QuellixTrends::useGuiContext(Velmora::Plugin::GuiContextHandle context) {
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
}

void QuellixTrends::drawSettingsPage() {
    drawChooser();
    const std::size_t newest = kGamesChoices[gamesChoice_];
    // Caps the count at what is held: with 25 chosen and 12 games held, the line reads "newest 12
    // of 12 games".
    const std::size_t shown = std::min(newest, history_.size());
    text(std::string(Trends::kFigures[chartFigure_].label) + ": newest " + std::to_string(shown) + " of " +
         gamesText(history_.size()));
    // Receives the chosen count, not the capped one.
    Trends::drawTrendChart(history_, chartFigure_, newest);
    drawSessionLine();
    ImGui::Spacing();
    ImGui::Separator();
    drawLiveFigures();
    ImGui::Spacing();
    ImGui::Separator();
    drawOverlaySettings();
}

void QuellixTrends::drawChooser() {
    ImGui::SetNextItemWidth(90.0f);
    // The combo's preview shows the current choice, and clicking an entry stores its index, which
    // takes effect on the next frame.
    if (ImGui::BeginCombo("Games", kGamesChoiceTexts[gamesChoice_])) {
        for (std::size_t i = 0; i < kGamesChoices.size(); ++i) {
            const bool current = i == gamesChoice_;
            if (ImGui::Selectable(kGamesChoiceTexts[i], current)) gamesChoice_ = i;
            if (current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::BeginCombo("Metric", Trends::kFigures[chartFigure_].label.data())) {
        for (std::size_t i = 0; i < Trends::kFigureCount; ++i) {
            // Indexes are cast to Figure, so figure values 0 to kFigureCount - 1 must match the
            // order of kFigures.
            const auto figure = static_cast<Trends::Figure>(i);
            const bool current = figure == chartFigure_;
            if (ImGui::Selectable(Trends::kFigures[i].label.data(), current)) chartFigure_ = figure;
            if (current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
}

// This session's average of the chosen figure against all time's.
void QuellixTrends::drawSessionLine() {
    const Trends::Figure figure = chartFigure_;
    std::string line = std::string(Trends::kFigures[figure].label) + " - this session: ";
    const std::size_t session = history_.sessionCount();
    if (session == 0) {
        line += "no games yet";
    } else {
        line += figureText(figure, history_.sessionAverage(figure)) + " over " + gamesText(session);
    }
    line += " - all time: ";
    if (history_.empty()) {
        line += "no games yet";
    } else {
        const double allTime = history_.allTimeAverage(figure);
        line += figureText(figure, allTime) + " over " + gamesText(history_.size());
        // The change is skipped when there is no session game or the all-time average is zero,
        // since it divides by that average. For example, a session at 12.0 against 10.0 all time
        // gives "(+20.0%)".
        if (session > 0 && allTime != 0.0) {
            const double change = 100.0 * (history_.sessionAverage(figure) - allTime) / allTime;
            line += std::string(" (") + (change >= 0.0 ? "+" : "") + std::string(Trends::fixed(change, 1).view()) +
                    "%)";
        }
    }
    text(line);
}

void QuellixTrends::drawLiveFigures() {
    // Outside a match the members in match_ describe the last match, so they are not shown.
    if (!matchRunning_) {
        text("No match in progress.");
        return;
    }
    const Trends::MatchFigures& m = match_;
    const auto real = [](double value) { return std::string(Trends::fixed(value, 1).view()); };
    text("Match in progress: " + real(m.playSeconds()) + " s played - Boost Used " + real(m.boostUsed()) +
         " - Boost Per Minute " + real(m.boostPerMinute()) + " - Average Boost " + real(m.averageBoost()));
    text("Collected " + real(m.collected()) + " - Overfill " + real(m.overfill()) + " - Time On Empty " +
         real(m.emptyPercent()) + "% - Time Full " + real(m.fullPercent()) + "% - Big Pads " +
         std::to_string(m.bigPads()) + " - Small Pads " + std::to_string(m.smallPads()));
}

void QuellixTrends::drawOverlaySettings() {
    // The variable may be absent, giving a false wrapper. Setting it to 1 or 0 triggers the
    // overlay's change callback.
    CVarWrapper enable = cvarManagerPtr->getCvar("trends_overlay_enable");
    if (enable) {
        bool on = enable.getBoolValue();
        if (ImGui::Checkbox("Show Trends Overlay", &on)) enable.setValue(on ? 1 : 0);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Boost per minute and time on empty of the match in progress, on the game screen");
        }
    }
    // Reads the variable every frame and writes it back only when the slider moved; a missing
    // variable draws no slider.
    const auto slider = [&](const char* name, const char* label, float max) {
        CVarWrapper setting = cvarManagerPtr->getCvar(name);
        if (!setting) return;
        float value = setting.getFloatValue();
        ImGui::SetNextItemWidth(360.0f);
        // Whole pixels: "%.0f" shows no decimal separator, whatever the locale.
        if (ImGui::SliderFloat(label, &value, 0.0f, max, "%.0f")) setting.setValue(value);
    };
    // Ranges cover a 1920 by 1080 screen; the overlay code takes whatever value the variable
    // holds.
    slider("trends_overlay_x", "Overlay X", 1920.0f);
    ImGui::SameLine(0.0f, 24.0f);
    slider("trends_overlay_y", "Overlay Y", 1080.0f);
}
