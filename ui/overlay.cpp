#include <cstdio>
#include <string_view>

#include "plugin/Quellix.h"

namespace {

// Room for the longest label followed by any finite double in "%f" form
// (DBL_MAX has 309 integer digits).
constexpr std::size_t kLineCapacity = 384;

void drawLine(CanvasWrapper& canvas, float x, float y, float scale, const char* format, auto value) {
    char text[kLineCapacity];
    const int length = std::snprintf(text, sizeof text, format, value);
    if (length < 0) {
        return;
    }
    const std::size_t shown = static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length)
                                                                              : sizeof text - 1;
    canvas.SetPosition(Vector2F{x, y});
    canvas.DrawString(std::string_view(text, shown), scale, scale, true, false);
}

}  // namespace

void Quellix::renderOverlay(CanvasWrapper canvas) {
    if (!renderEnabled) {
        return;
    }
    canvas.SetColor(LinearColor{255.0f, 255.0f, 0.0f, 255.0f});

    // Looked up every frame: a slider or a drag on the settings page shows on the next frame.
    const CVarWrapper xSetting = cvarManagerPtr->getCvar("overlayXPosition");
    if (!xSetting) {
        return;
    }
    const float x = xSetting.getFloatValue();
    const CVarWrapper ySetting = cvarManagerPtr->getCvar("overlayYPosition");
    if (!ySetting) {
        return;
    }
    const float y = ySetting.getFloatValue();
    const CVarWrapper scaleSetting = cvarManagerPtr->getCvar("overlayScale");
    if (!scaleSetting) {
        return;
    }
    const float scale = scaleSetting.getFloatValue();

    if (!gameWrapperPtr->IsInOnlineGame()) {
        return;
    }

    // Each line keeps its own slot, so the pad lines stay put when the boost lines are off.
    // Single precision, product first, as the placement has always been computed.
    const float secondLineOffset = scale * 25.0f;
    const float thirdLineOffset = scale * 50.0f;
    const float fourthLineOffset = scale * 75.0f;
    if (boostStatsEnabled) {
        drawLine(canvas, x, y, scale, "Boost Used: %f", lastBurstBoostUsed);
        drawLine(canvas, x, y + secondLineOffset, scale, "Total Boost Used: %f", currentGame.boostUsed);
    }
    if (padStatsEnabled) {
        drawLine(canvas, x, y + thirdLineOffset, scale, "Total Big Pads: %i", currentGame.bigPads);
        drawLine(canvas, x, y + fourthLineOffset, scale, "Total Small Pads: %i", currentGame.smallPads);
    }
}
