/*
 * Registers three console variables for the overlay, keeps their values in members that change
 * callbacks update, and on each frame draws two yellow lines of the running match's figures. The
 * lines are drawn only while the overlay is enabled, a match is running, and the game is online or
 * in freeplay. The settings page writes the same variables, so its changes reach these members
 * through the callbacks.
 */
#include <cstring>

#include "number_text.h"
#include "trends_plugin.h"

namespace {

// As Quellix draws its overlay: opaque yellow, scale 2, a drop shadow, and
// 25 pixels a line at scale 1.
constexpr LinearColor kYellow{255.0f, 255.0f, 0.0f, 255.0f};
constexpr float kScale = 2.0f;
// Fifty pixels at scale 2, so the second line sits just below the first.
constexpr float kLineStep = 25.0f * kScale;

// Label, number and suffix in a buffer on the stack: no allocation per frame.
void drawLine(CanvasWrapper& canvas, float x, float y, const char* label, double value, const char* suffix) {
    // Label, number and suffix are copied in one after another with no terminator; the view passed
    // to DrawString carries the summed length instead.
    char text[96];
    const std::size_t labelLength = std::strlen(label);
    std::memcpy(text, label, labelLength);
    // One decimal, so a value such as 412.35 shows as a one-decimal text.
    const Trends::NumberText number = Trends::fixed(value, 1);
    std::memcpy(text + labelLength, number.text, number.length);
    const std::size_t suffixLength = std::strlen(suffix);
    std::memcpy(text + labelLength + number.length, suffix, suffixLength);
    canvas.SetPosition(Vector2F{x, y});
    canvas.DrawString(std::string_view(text, labelLength + number.length + suffixLength), kScale, kScale, true, false);
}

}  // namespace

void QuellixTrends::registerOverlaySettings() {
    // Defaults to "0", and values run from 0 to 1, so the overlay is off until it is switched on.
    CVarWrapper enable = cvarManagerPtr->registerCvar("trends_overlay_enable", "0",
                                                      "Shows Quellix Trends' overlay during a match", true, true,
                                                      0.0f, true, 1.0f, true);
    CVarWrapper x = cvarManagerPtr->registerCvar("trends_overlay_x", "1300", "Quellix Trends' overlay: x on the screen");
    CVarWrapper y = cvarManagerPtr->registerCvar("trends_overlay_y", "700", "Quellix Trends' overlay: y on the screen");
    // A variable outlives the plug-in that registered it: take what it holds now.
    overlayEnabled_ = enable.getBoolValue();
    overlayX_ = x.getFloatValue();
    overlayY_ = y.getFloatValue();
    // Each callback copies the new value into its member, so renderOverlay reads plain members
    // each frame rather than looking up variables.
    enable.addOnValueChanged([this](const std::string&, CVarWrapper cvar) { overlayEnabled_ = cvar.getBoolValue(); });
    x.addOnValueChanged([this](const std::string&, CVarWrapper cvar) { overlayX_ = cvar.getFloatValue(); });
    y.addOnValueChanged([this](const std::string&, CVarWrapper cvar) { overlayY_ = cvar.getFloatValue(); });
}

void QuellixTrends::renderOverlay(CanvasWrapper& canvas) {
    // Both gates are needed: a running match in an offline game still draws nothing.
    if (!overlayEnabled_ || !matchRunning_) return;
    if (!gameWrapperPtr->IsInOnlineGame() && !gameWrapperPtr->IsInFreeplay()) return;
    canvas.SetColor(kYellow);
    drawLine(canvas, overlayX_, overlayY_, "Boost Per Minute: ", match_.boostPerMinute(), "");
    // Drawn one step below the first line, with a percent sign after the number.
    drawLine(canvas, overlayX_, overlayY_ + kLineStep, "Time On Empty: ", match_.emptyPercent(), "%");
}
