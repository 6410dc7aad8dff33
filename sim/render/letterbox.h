#pragma once

#include <algorithm>

namespace Velmora::Sim {

// How a screen of fixed size shows in a window of another: scaled to fit an
// area at the window's top-left corner, keeping its shape, centred in it, with
// bars where it does not fill the area. Window pixels and screen pixels map
// both ways through it.
struct Letterbox {
    float scale = 1.0f;
    float offsetX = 0.0f;  // where the screen's left edge lies in the window
    float offsetY = 0.0f;  // where its top edge lies

    float windowX(float screenX) const { return offsetX + screenX * scale; }
    float windowY(float screenY) const { return offsetY + screenY * scale; }
    float screenX(float windowX) const { return (windowX - offsetX) / scale; }
    float screenY(float windowY) const { return (windowY - offsetY) / scale; }
};

// The screen (screenWidth x screenHeight) fitted into the window's area of
// areaWidth x areaHeight pixels. An area of no pixels shows it at scale 1
// from the corner, so that the mapping stays defined while a window is
// minimised.
inline Letterbox letterboxOf(int screenWidth, int screenHeight, int areaWidth, int areaHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return {};
    const float scale = std::min(static_cast<float>(areaWidth) / static_cast<float>(screenWidth),
                                 static_cast<float>(areaHeight) / static_cast<float>(screenHeight));
    return Letterbox{scale, (static_cast<float>(areaWidth) - static_cast<float>(screenWidth) * scale) / 2.0f,
                     (static_cast<float>(areaHeight) - static_cast<float>(screenHeight) * scale) / 2.0f};
}

}  // namespace Velmora::Sim
