#pragma once

#include <string_view>

#include "velmora/export.h"

namespace Velmora::Host {
class Canvas;
}

struct Vector2F {
    float X = 0.0f;
    float Y = 0.0f;
};

// Colour channels 0 to 255.
struct LinearColor {
    float R = 0.0f;
    float G = 0.0f;
    float B = 0.0f;
    float A = 0.0f;
};

// The frame's canvas, handed to drawables. Positions are screen pixels from the
// top-left corner. Valid only during the drawable call that received it.
class VELMORA_SDK_API CanvasWrapper {
public:
    explicit CanvasWrapper(Velmora::Host::Canvas* canvas) : canvas_(canvas) {}

    void SetPosition(Vector2F position);
    void SetColor(LinearColor color);
    // Draws text at the current position in the current colour. With dropShadow
    // the text gets a dark shadow one pixel down and right; wrap is not supported
    // and ignored.
    void DrawString(std::string_view text, float xScale = 1.0f, float yScale = 1.0f, bool dropShadow = true,
                    bool wrap = false);

private:
    Velmora::Host::Canvas* canvas_;
};
