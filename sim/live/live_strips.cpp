#include "sim/live/live_strips.h"

#include <cfloat>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>

#include "sim/live/live_keys.h"

namespace Velmora::Sim {
namespace {

constexpr const char* kGap = "   ";

std::string phaseText(const GameViewState& view) {
    using Host::MatchPhase;
    const auto clock = [&] { return fmt::format("{}:{:02}", view.clockSeconds / 60, view.clockSeconds % 60); };
    switch (view.phase) {
        case MatchPhase::None: return "no match";
        case MatchPhase::MainMenu: return "main menu";
        case MatchPhase::Countdown: return fmt::format("countdown {}", view.countdown);
        case MatchPhase::Playing: return "playing " + clock();
        case MatchPhase::Over: return "match over " + clock();
    }
    return {};
}

void append(std::string& line, const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += kGap;
    line += part;
}

}  // namespace

const char* keyHolderText(KeyHolder holder) {
    switch (holder) {
        case KeyHolder::Game: return "";
        case KeyHolder::Page: return "keys go to the page";
        case KeyHolder::Console: return "keys go to the console";
    }
    return "";
}

const char* modeName(Host::GameMode mode) {
    switch (mode) {
        case Host::GameMode::Online: return "online";
        case Host::GameMode::Freeplay: return "freeplay";
        case Host::GameMode::Offline: return "offline";
    }
    return "";
}

std::string livePluginText(const std::string& path, const std::string& name) {
    const std::string file = std::filesystem::path(path).filename().string();
    return name.empty() || name == file ? file : file + ": " + name;
}

std::string liveEventOfConsoleLine(const std::string& line) {
    return line == "Game Stats Saved" ? "stats saved" : "";
}

LiveStatusText liveStatusText(const LiveStatus& status) {
    LiveStatusText text;
    append(text.notice, keyHolderText(status.keys));
    const bool fresh = !status.event.text.empty() && status.now >= status.event.at &&
                       status.now - status.event.at < kLiveEventTicks;
    if (fresh) append(text.notice, status.event.text);
    if (status.view.phase == Host::MatchPhase::Over) {
        const std::string result = status.won ? "WIN" : "LOSS";
        if (!fresh || status.event.text != result) append(text.notice, result);
    }

    text.state = fmt::format("{}   {}   tank {:.0f}{}   car {}", modeName(status.mode), phaseText(status.view),
                             status.tank, status.boosting ? " boosting" : "", status.carPresent ? "present" : "absent");
    std::string names;
    for (const std::string& name : status.plugins) names += (names.empty() ? "" : ", ") + name;
    append(text.state, names.empty() ? "plug-ins unloaded (U loads)" : names);
    if (status.paused) append(text.state, "PAUSED (P)");
    if (status.recording) append(text.state, "recording");
    return text;
}

void drawLiveStrips(ImDrawList& list, ImFont* font, const Letterbox& fit, int windowWidth, int area,
                    LiveStripSize size, const LiveStatusText& status, bool helpShown) {
    if (font == nullptr) font = ImGui::GetFont();
    // In screen units: the strips are laid out in whole window pixels, and drawn through the screen's scale.
    const float textSize = static_cast<float>(size.text) / fit.scale;
    const float left = fit.screenX(0.0f);
    const float right = fit.screenX(static_cast<float>(windowWidth));
    const float margin = std::round(static_cast<float>(size.text) / 2.0f);
    const auto stripAt = [&](int windowY, ImU32 background) {
        list.AddRectFilled(ImVec2(left, fit.screenY(static_cast<float>(windowY))),
                           ImVec2(right, fit.screenY(static_cast<float>(windowY + size.strip))), background);
        // The text's top on a whole window pixel, the line centred in the strip.
        return fit.screenY(static_cast<float>(windowY + (size.strip - size.text) / 2));
    };
    const auto textAt = [&](float windowX, float top, ImU32 colour, const std::string& text) {
        list.AddText(font, textSize, ImVec2(fit.screenX(windowX), top), colour, text.c_str());
        return windowX + std::ceil(font->CalcTextSizeA(textSize, FLT_MAX, 0.0f, text.c_str()).x * fit.scale);
    };
    const float statusTop = stripAt(area, IM_COL32(24, 28, 36, 255));
    float x = margin;
    if (!status.notice.empty()) {
        x = textAt(x, statusTop, IM_COL32(255, 214, 90, 255), status.notice + kGap);
    }
    textAt(x, statusTop, IM_COL32(230, 232, 236, 255), status.state);
    if (helpShown) {
        const float helpTop = stripAt(area + size.strip, IM_COL32(12, 14, 18, 255));
        textAt(margin, helpTop, IM_COL32(170, 176, 186, 255), liveHelpText());
    }
}

}  // namespace Velmora::Sim
