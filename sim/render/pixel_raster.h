#pragma once

#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "sim/render/picture_rect.h"

// Draws Dear ImGui's draw data into pixels in memory, the way a GPU does:
// each triangle covers the pixels whose centres lie inside it (an edge shared
// by two triangles belongs to exactly one of them, so a translucent quad shows
// no seam), vertex colours are interpolated across it, the texture is sampled
// at the nearest texel (a picture drawn smaller than its texels, as text in a
// scaled-down screen: the mean of the texels each pixel covers) and modulates
// the colour, and the result is blended over what is there (source alpha, one
// minus source alpha). A command's clip rectangle cuts at whole pixels, as a
// scissor does.
//
// Axis-aligned quads (most of a window: frames, lines, glyphs) are filled as
// rectangles, which gives the same pixels far faster.

// A picture: 8-bit RGBA pixels (red first in memory), rows from the top, no padding.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::uint32_t* pixels = nullptr;
};

// An 8-bit alpha texture, Dear ImGui's font atlas: white at that opacity.
// Commands with another texture are drawn as if it were opaque white.
struct AlphaTexture {
    ImTextureID id = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* alpha = nullptr;
};

// Draws the whole draw data, or, `within` given, only the pixels within that
// rectangle: exactly the pixels a whole drawing gives there, nothing outside.
void rasterizeDrawData(const ImDrawData& drawData, const PixelBuffer& target, const AlphaTexture& texture,
                       const PictureRect* within = nullptr);

// Sets `count` pixels to one colour, as std::fill does, several at a store.
void fillPixels(std::uint32_t* pixels, std::size_t count, std::uint32_t colour);
