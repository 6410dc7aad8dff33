#include <algorithm>
#include <string_view>

#include <imgui_internal.h>

#include "sim/render/gui_context.h"
#include "sim/render/screen_state.h"
#include "sim/render/settings_window.h"

namespace Velmora::Sim {
namespace {

// pageTexts draws the window this tall, so that no line of the page is clipped away.
constexpr float kTextCaptureHeight = 8000.0f;

void keepLine(std::vector<std::string>& lines, std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return;
    }
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    // Separators come out of the log as a row of dashes: not a text the page shows.
    if (line.find_first_not_of('-') == std::string_view::npos) {
        return;
    }
    lines.emplace_back(line);
}

// A text log, one entry per line (see keepLine).
void keepLines(std::vector<std::string>& lines, std::string_view log) {
    std::size_t start = 0;
    while (start <= log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        keepLine(lines, log.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> Screen::pageTexts(Plugin::PluginSettingsWindow& page, const std::string& title) {
    std::vector<std::string> lines;
    if (state_->textContext == nullptr) {
        ImFontAtlas* atlas = nullptr;
        {
            GuiContextScope scope(state_->context);
            atlas = ImGui::GetIO().Fonts;
        }
        state_->textContext = makeScreenContext(&state_->textPlatform, atlas);
    }
    GuiContextScope scope(state_->textContext);
    layOutFonts();
    state_->textPlatform.displayWidth = static_cast<float>(state_->width);
    state_->textPlatform.displayHeight = kTextCaptureHeight;
    state_->textPlatform.pointerPresent = false;
    HeadlessPlatform_NewFrame();
    ImGui::NewFrame();
    beginSettingsWindow(title, kTextCaptureHeight - kSettingsWindow.minY);
    inPageScope(displayTitle(title), true, [&] {
        ImGui::LogToBuffer();
        // Ending a window that the page left open (a popup, a combo's list, a
        // window of its own) finishes the log and empties it: what was logged
        // up to there is kept.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        std::string logged;
        drawPage(page, [&] { logged = g.LogBuffer.c_str(); });
        if (g.LogEnabled) logged = g.LogBuffer.c_str();
        keepLines(lines, logged);
        ImGui::LogFinish();
    });
    ImGui::End();
    ImGui::EndFrame();
    return lines;
}

}  // namespace Velmora::Sim
