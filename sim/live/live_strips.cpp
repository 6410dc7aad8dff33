/*
 * Turns a LiveStatus into the one status line and draws that line, with the help text under it
 * when shown, as filled strips below the screen. liveStatusText joins the mode name, the phase and
 * clock, the tank, boost, car, loaded plug-ins and flags. drawLiveStrips takes that finished
 * string and paints each strip through one shared lambda, so both strips share the width, text
 * size and margin.
 */
#include "sim/live/live_strips.h"

#include <fmt/format.h>
#include <imgui.h>

#include "sim/live/live_keys.h"
#include "sim/live/live_session.h"

namespace Velmora::Sim {
namespace {

// Strip height in window pixels; turned into screen coordinates through `fit` when drawn.
constexpr auto kStripPixels = static_cast<float>(kLiveStripPixels);
// Text size and margin are in window pixels, divided by fit.scale when drawn so they keep their
// size in the window.
constexpr float kStripTextPixels = 14.0f;
constexpr float kStripMarginPixels = 8.0f;

std::string phaseText(const GameViewState& view) {
    using Host::MatchPhase;
    // Minutes and zero-padded seconds: 102 seconds gives "1:42", 65 gives "1:05".
    const auto clock = [&] { return fmt::format("{}:{:02}", view.clockSeconds / 60, view.clockSeconds % 60); };
    switch (view.phase) {
        case MatchPhase::None: return "no match";
        case MatchPhase::MainMenu: return "main menu";
        case MatchPhase::Countdown: return fmt::format("countdown {}", view.countdown);
        case MatchPhase::Playing: return "playing " + clock();
        case MatchPhase::Over: return "match over " + clock();
    }
    // Reached only for a phase outside the listed ones: the text is then empty.
    return {};
}

}  // namespace

const char* modeName(Host::GameMode mode) {
    switch (mode) {
        case Host::GameMode::Online: return "online";
        case Host::GameMode::Freeplay: return "freeplay";
        case Host::GameMode::Offline: return "offline";
    }
    // Reached only for a mode outside the listed ones.
    return "";
}

std::string liveStatusText(const LiveStatus& status) {
    // The tank prints with no decimals, so 54.6 shows as "55"; " boosting" follows it only while
    // boosting.
    std::string text = fmt::format("{}   {}   tank {:.0f}{}   car {}", modeName(status.mode), phaseText(status.view),
                                   status.tank, status.boosting ? " boosting" : "",
                                   status.carPresent ? "present" : "absent");
    std::string names;
    // The separator goes only before the second and later names: {"A", "B"} gives "A, B".
    for (const std::string& name : status.plugins) names += (names.empty() ? "" : ", ") + name;
    text += names.empty() ? "   plug-ins unloaded (U loads)" : "   loaded: " + names;
    if (status.paused) text += "   PAUSED (P)";
    if (status.recording) text += "   recording";
    if (status.console) text += "   console";
    return text;
}

void drawLiveStrips(ImDrawList& list, const Letterbox& fit, int windowWidth, int area, const std::string& status,
                    bool helpShown) {
    ImFont* font = ImGui::GetFont();
    // At scale 2 the text is 7 screen units high, which shows as 14 window pixels.
    const float textSize = kStripTextPixels / fit.scale;
    const float left = fit.screenX(0.0f);
    const float right = fit.screenX(static_cast<float>(windowWidth));
    const float margin = kStripMarginPixels / fit.scale;
    // Maps the strip's window rows to screen coordinates and fills the whole window width from
    // `left` to `right`.
    const auto stripAt = [&](float windowY, ImU32 background, ImU32 colour, const char* text) {
        const float top = fit.screenY(windowY);
        const float bottom = fit.screenY(windowY + kStripPixels);
        list.AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), background);
        // Centres the text vertically: a strip 20 units high with 7-unit text puts the text 6.5
        // units below its top.
        const float textTop = top + (bottom - top - textSize) / 2.0f;
        list.AddText(font, textSize, ImVec2(left + margin, textTop), colour, text);
    };
    // The status strip starts at window row `area`, just under the screen.
    stripAt(static_cast<float>(area), IM_COL32(24, 28, 36, 255), IM_COL32(230, 232, 236, 255), status.c_str());
    if (helpShown) {
        // The help strip sits directly under the status strip, one strip height lower.
        stripAt(static_cast<float>(area) + kStripPixels, IM_COL32(12, 14, 18, 255), IM_COL32(170, 176, 186, 255),
                liveHelpText());
    }
}

}  // namespace Velmora::Sim
