/*
 * Turns the frame's recorded DrawString calls into Dear ImGui text. canvasTextHeights collects the
 * distinct pixel heights so the fonts can be prepared beforehand, and drawCanvasText then draws
 * each string with the font for its height.
 */
#include "sim/render/canvas_text.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

namespace {

// Clamps a float colour channel to 0..255 and rounds it: 127.6 gives 128, -3 and NaN give 0, 300
// gives 255.
int channel(float value) {
    if (!(value > 0.0f)) {  // also NaN
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<int>(std::lround(value));
}

}  // namespace

std::vector<int> canvasTextHeights(const std::vector<Velmora::Host::CanvasCall>& calls) {
    std::vector<int> heights;
    for (const Velmora::Host::CanvasCall& call : calls) {
        if (call.kind != Velmora::Host::CanvasCall::Kind::DrawString) {
            continue;
        }
        const int pixels = canvasTextPixels(call.xScale);
        // Each height appears once, in first-use order; zero or negative heights are skipped.
        if (pixels > 0 && std::find(heights.begin(), heights.end(), pixels) == heights.end()) {
            heights.push_back(pixels);
        }
    }
    return heights;
}

void drawCanvasText(ImDrawList& drawList, const CanvasFonts& fonts,
                    const std::vector<Velmora::Host::CanvasCall>& calls) {
    for (const Velmora::Host::CanvasCall& call : calls) {
        if (call.kind != Velmora::Host::CanvasCall::Kind::DrawString || call.text.empty()) {
            continue;
        }
        const int pixels = canvasTextPixels(call.xScale);
        ImFont* font = findCanvasFont(fonts, pixels);
        if (font == nullptr || !std::isfinite(call.position.X) || !std::isfinite(call.position.Y)) {
            continue;
        }
        const float size = static_cast<float>(pixels);
        // Positions are rounded to whole pixels so the glyphs land on the pixel grid.
        const ImVec2 at(std::round(call.position.X), std::round(call.position.Y));
        const char* begin = call.text.data();
        const char* end = begin + call.text.size();
        const int alpha = channel(call.color.A);
        // The shadow is drawn first so the text covers it; its alpha is three quarters of the
        // text's (255 gives 191).
        if (call.dropShadow) {
            drawList.AddText(font, size, ImVec2(at.x + 1.0f, at.y + 1.0f), IM_COL32(0, 0, 0, alpha * 3 / 4), begin,
                             end);
        }
        drawList.AddText(font, size, at,
                         IM_COL32(channel(call.color.R), channel(call.color.G), channel(call.color.B), alpha), begin,
                         end);
    }
}
