#include "sim/render/pixel_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

// A loop the compiler makes vector stores of, four or eight pixels each,
// where std::fill of 32-bit values stays one pixel a store: a whole screen's
// clear colour, the game view's sky and field.
__attribute__((optimize("tree-vectorize"))) void fillPixels(std::uint32_t* pixels, std::size_t count,
                                                           std::uint32_t colour) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = colour;
}

namespace {

// A pixel is read and written as one 32-bit word whose low byte is red.
static_assert(std::endian::native == std::endian::little, "pixels are laid out for a little-endian machine");

using Pixel = std::uint32_t;

// Pixels [x0, x1) x [y0, y1).
struct Clip {
    int x0;
    int y0;
    int x1;
    int y1;
};

// Coordinates far off the picture are held here before they become whole
// pixels, so that no conversion overflows.
constexpr float kFar = 1.0e7f;

// Within -kFar..kFar; not-a-number goes to -kFar.
inline float held(float value) {
    if (!(value >= -kFar)) return -kFar;
    return value > kFar ? kFar : value;
}

// x / 255, rounded, for x in 0..65535 in each of the two 16-bit lanes.
inline std::uint32_t div255Lanes(std::uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

inline std::uint32_t div255(std::uint32_t x) {
    x += 128u;
    return (x + (x >> 8)) >> 8;
}

// Straight (not premultiplied) colour over what is there.
inline Pixel blend(Pixel under, Pixel colour) {
    const std::uint32_t a = colour >> 24;
    if (a == 255) return colour;
    if (a == 0) return under;
    const std::uint32_t rest = 255 - a;
    const std::uint32_t redBlue = div255Lanes((colour & 0x00ff00ffu) * a + (under & 0x00ff00ffu) * rest);
    // Green with alpha: the colour's alpha lane counts as 255, so that the
    // result's alpha is a + under's alpha x (1 - a).
    const std::uint32_t greenAlpha =
        div255Lanes((((colour >> 8) & 0xffu) | 0x00ff0000u) * a + ((under >> 8) & 0x00ff00ffu) * rest);
    return redBlue | (greenAlpha << 8);
}

inline Pixel withOpacity(Pixel colour, std::uint32_t opacity) {
    return (colour & 0x00ffffffu) | (div255((colour >> 24) * opacity) << 24);
}

// blend() of one translucent colour over a run of pixels: the colour's share
// is worked out once and the loop has no branch, so that the compiler makes
// vector code of it (a dimmed screen blends every pixel of a frame).
__attribute__((optimize("tree-vectorize"))) void blendSpan(Pixel* row, int x0, int x1, Pixel colour) {
    const std::uint32_t a = colour >> 24;
    const std::uint32_t rest = 255 - a;
    const std::uint32_t redBlue = (colour & 0x00ff00ffu) * a;
    const std::uint32_t greenAlpha = (((colour >> 8) & 0xffu) | 0x00ff0000u) * a;
    for (int x = x0; x < x1; ++x) {
        const Pixel under = row[x];
        row[x] = div255Lanes(redBlue + (under & 0x00ff00ffu) * rest) |
                 (div255Lanes(greenAlpha + ((under >> 8) & 0x00ff00ffu) * rest) << 8);
    }
}

void fillSpan(Pixel* row, int x0, int x1, Pixel colour) {
    const std::uint32_t a = colour >> 24;
    if (a == 0 || x0 >= x1) return;
    if (a == 255) {
        // A glyph's few pixels are not worth a call.
        if (x1 - x0 < 16) {
            std::fill(row + x0, row + x1, colour);
        } else {
            fillPixels(row + x0, static_cast<std::size_t>(x1 - x0), colour);
        }
        return;
    }
    blendSpan(row, x0, x1, colour);
}

// The texture's opacity at (u, v), nearest texel; opaque without a texture.
inline std::uint32_t texel(const AlphaTexture* texture, float u, float v) {
    if (texture == nullptr) return 255;
    const auto index = [](float at, int size) {
        return std::clamp(static_cast<int>(std::floor(held(at * static_cast<float>(size)))), 0, size - 1);
    };
    return texture->alpha[static_cast<std::ptrdiff_t>(index(v, texture->height)) * texture->width +
                          index(u, texture->width)];
}

// The first whole pixel whose centre lies at or beyond `edge`.
inline int firstCentreFrom(float edge) {
    return static_cast<int>(std::ceil(held(edge) - 0.5f));
}

bool finite(const ImDrawVert& v) {
    return std::isfinite(v.pos.x) && std::isfinite(v.pos.y);
}

// ------------------------------------------------------------- rectangles

// Four vertices of a quad whose corners are two xs and two ys, one colour,
// and texture coordinates that follow x and y apart (u with x, v with y).
// v[0] and v[2] are opposite corners in every quad Dear ImGui writes.
bool isPlainRect(const ImDrawVert* v) {
    const ImDrawVert& a = v[0];
    const ImDrawVert& c = v[2];
    const auto corner = [&](const ImDrawVert& p, const ImDrawVert& sameX, const ImDrawVert& sameY) {
        return p.pos.x == sameX.pos.x && p.pos.y == sameY.pos.y && p.uv.x == sameX.uv.x && p.uv.y == sameY.uv.y;
    };
    const bool cornersMatch = (corner(v[1], c, a) && corner(v[3], a, c)) || (corner(v[1], a, c) && corner(v[3], c, a));
    return cornersMatch && v[1].col == a.col && c.col == a.col && v[3].col == a.col;
}

// Whether a picture from the texture is drawn smaller than its texels: more
// than one texel to a pixel along either axis.
bool shrinks(const AlphaTexture& texture, float uPerX, float vPerY) {
    constexpr float kMostTexelsPerPixel = 1.001f;
    return std::abs(uPerX) * static_cast<float>(texture.width) > kMostTexelsPerPixel ||
           std::abs(vPerY) * static_cast<float>(texture.height) > kMostTexelsPerPixel;
}

// The share of [from, to) that lies in texel `i` of an axis: [i, i + 1).
inline float overlap(float from, float to, int i) {
    return std::max(0.0f, std::min(to, static_cast<float>(i + 1)) - std::max(from, static_cast<float>(i)));
}

// A picture from the texture drawn smaller than its texels (text of a screen
// shown scaled down in a window): each pixel takes the mean opacity of the
// texels its square covers, so that thin strokes (a hyphen, the stem of an
// "r") fade rather than vanish between the pixel centres that nearest-texel
// sampling would pick. Only the quad's own texels count (what lies beyond
// them counts as clear): a glyph's neighbours in the atlas never bleed in.
void fillShrunkRect(const ImDrawVert& a, const ImDrawVert& c, const Clip& area, float uPerX, float vPerY,
                    const PixelBuffer& target, const AlphaTexture& texture) {
    const auto w = static_cast<float>(texture.width);
    const auto h = static_cast<float>(texture.height);
    const float lowestU = std::min(a.uv.x, c.uv.x) * w;
    const float highestU = std::max(a.uv.x, c.uv.x) * w;
    const float lowestV = std::min(a.uv.y, c.uv.y) * h;
    const float highestV = std::max(a.uv.y, c.uv.y) * h;
    const float halfU = std::abs(uPerX) * w / 2.0f;
    const float halfV = std::abs(vPerY) * h / 2.0f;
    for (int y = area.y0; y < area.y1; ++y) {
        Pixel* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.width;
        const float tv = (a.uv.y + (static_cast<float>(y) + 0.5f - a.pos.y) * vPerY) * h;
        const float v0 = std::max(lowestV, tv - halfV);
        const float v1 = std::min(highestV, tv + halfV);
        if (!(v1 > v0)) continue;
        const int firstRow = std::clamp(static_cast<int>(std::floor(v0)), 0, texture.height - 1);
        const int lastRow = std::clamp(static_cast<int>(std::ceil(v1)) - 1, 0, texture.height - 1);
        for (int x = area.x0; x < area.x1; ++x) {
            const float tu = (a.uv.x + (static_cast<float>(x) + 0.5f - a.pos.x) * uPerX) * w;
            const float u0 = std::max(lowestU, tu - halfU);
            const float u1 = std::min(highestU, tu + halfU);
            if (!(u1 > u0)) continue;
            const int firstColumn = std::clamp(static_cast<int>(std::floor(u0)), 0, texture.width - 1);
            const int lastColumn = std::clamp(static_cast<int>(std::ceil(u1)) - 1, 0, texture.width - 1);
            float sum = 0.0f;
            for (int ty = firstRow; ty <= lastRow; ++ty) {
                const unsigned char* texels = texture.alpha + static_cast<std::ptrdiff_t>(ty) * texture.width;
                float rowSum = 0.0f;
                for (int tx = firstColumn; tx <= lastColumn; ++tx) {
                    rowSum += static_cast<float>(texels[tx]) * overlap(u0, u1, tx);
                }
                sum += rowSum * overlap(v0, v1, ty);
            }
            const auto mean = std::min(255u, static_cast<std::uint32_t>(std::lround(sum / (4.0f * halfU * halfV))));
            // A stroke thinner than a pixel spreads thin over two: raised
            // (1 - (1 - a)^2), it keeps the weight of the text at full size.
            const std::uint32_t opacity = mean * (510u - mean) / 255u;
            if (opacity != 0) row[x] = blend(row[x], withOpacity(a.col, opacity));
        }
    }
}

void fillRect(const ImDrawVert* v, const Clip& clip, const PixelBuffer& target, const AlphaTexture* texture) {
    const ImDrawVert& a = v[0];
    const ImDrawVert& c = v[2];
    const int x0 = std::max(clip.x0, firstCentreFrom(std::min(a.pos.x, c.pos.x)));
    const int x1 = std::min(clip.x1, firstCentreFrom(std::max(a.pos.x, c.pos.x)));
    const int y0 = std::max(clip.y0, firstCentreFrom(std::min(a.pos.y, c.pos.y)));
    const int y1 = std::min(clip.y1, firstCentreFrom(std::max(a.pos.y, c.pos.y)));
    if (x0 >= x1 || y0 >= y1) return;
    const bool uniform = texture == nullptr || (a.uv.x == c.uv.x && a.uv.y == c.uv.y);
    if (uniform) {
        const Pixel colour = withOpacity(a.col, texel(texture, a.uv.x, a.uv.y));
        for (int y = y0; y < y1; ++y) fillSpan(target.pixels + static_cast<std::ptrdiff_t>(y) * target.width, x0, x1, colour);
        return;
    }
    // A glyph, or any picture from the texture: sampled at each pixel's centre.
    const float uPerX = (c.uv.x - a.uv.x) / (c.pos.x - a.pos.x);
    const float vPerY = (c.uv.y - a.uv.y) / (c.pos.y - a.pos.y);
    if (shrinks(*texture, uPerX, vPerY)) {
        fillShrunkRect(a, c, Clip{x0, y0, x1, y1}, uPerX, vPerY, target, *texture);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        Pixel* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.width;
        const float tv = a.uv.y + (static_cast<float>(y) + 0.5f - a.pos.y) * vPerY;
        for (int x = x0; x < x1; ++x) {
            const float tu = a.uv.x + (static_cast<float>(x) + 0.5f - a.pos.x) * uPerX;
            const std::uint32_t opacity = texel(texture, tu, tv);
            if (opacity != 0) row[x] = blend(row[x], withOpacity(a.col, opacity));
        }
    }
}

// -------------------------------------------------------------- triangles

// One side of a triangle: where it crosses a row of pixel centres. Worked out
// from its endpoints in a fixed order, so that the two triangles sharing a
// side find the very same crossing and split the pixels along it exactly.
struct Side {
    float lowX;
    float lowY;
    float xPerY;
    bool bounds;  // false for a level side: the rows alone bound it
    bool left;    // the triangle lies to its right

    Side(const ImVec2& from, const ImVec2& to) {
        const bool fromIsLow = from.y < to.y || (from.y == to.y && from.x < to.x);
        const ImVec2& low = fromIsLow ? from : to;
        const ImVec2& high = fromIsLow ? to : from;
        lowX = low.x;
        lowY = low.y;
        bounds = high.y != low.y;
        xPerY = bounds ? (high.x - low.x) / (high.y - low.y) : 0.0f;
        // Corners go clockwise on the screen: a side going up has the inside on its right.
        left = to.y < from.y;
    }
    float crossing(float y) const { return lowX + (y - lowY) * xPerY; }
};

// A value that varies linearly over the triangle: its value at pixel (x, y) is
// at + perX * x + perY * y.
struct Plane {
    float at;
    float perX;
    float perY;
};

Plane planeOf(float fa, float fb, float fc, const ImVec2& a, const ImVec2& b, const ImVec2& c, float area) {
    const float perX = ((fb - fa) * (c.y - a.y) - (fc - fa) * (b.y - a.y)) / area;
    const float perY = ((fc - fa) * (b.x - a.x) - (fb - fa) * (c.x - a.x)) / area;
    return Plane{fa - perX * a.x - perY * a.y, perX, perY};
}

float channel(ImU32 colour, int shift) {
    return static_cast<float>((colour >> shift) & 0xffu);
}

std::uint32_t toByte(float value) {
    if (!(value > 0.0f)) return 0;  // also not a number
    return value >= 255.0f ? 255u : static_cast<std::uint32_t>(value + 0.5f);
}

void fillTriangle(const ImDrawVert& va, const ImDrawVert& vb, const ImDrawVert& vc, const Clip& clip,
                  const PixelBuffer& target, const AlphaTexture* texture) {
    if (!finite(va) || !finite(vb) || !finite(vc)) return;
    const ImDrawVert* a = &va;
    const ImDrawVert* b = &vb;
    const ImDrawVert* c = &vc;
    float area = (b->pos.x - a->pos.x) * (c->pos.y - a->pos.y) - (b->pos.y - a->pos.y) * (c->pos.x - a->pos.x);
    if (area == 0.0f) return;
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    const Side sides[3] = {Side(a->pos, b->pos), Side(b->pos, c->pos), Side(c->pos, a->pos)};
    const float top = std::min({a->pos.y, b->pos.y, c->pos.y});
    const float bottom = std::max({a->pos.y, b->pos.y, c->pos.y});
    const int y0 = std::max(clip.y0, firstCentreFrom(top));
    const int y1 = std::min(clip.y1, firstCentreFrom(bottom));
    if (y0 >= y1) return;

    const bool oneColour = a->col == b->col && a->col == c->col;
    const bool oneTexel =
        texture == nullptr || (a->uv.x == b->uv.x && a->uv.x == c->uv.x && a->uv.y == b->uv.y && a->uv.y == c->uv.y);
    Plane planes[6] = {};
    if (!oneColour) {
        for (int i = 0; i < 4; ++i) {
            const int shift = 8 * i;
            planes[i] = planeOf(channel(a->col, shift), channel(b->col, shift), channel(c->col, shift), a->pos, b->pos,
                                c->pos, area);
        }
    }
    if (!oneTexel) {
        planes[4] = planeOf(a->uv.x, b->uv.x, c->uv.x, a->pos, b->pos, c->pos, area);
        planes[5] = planeOf(a->uv.y, b->uv.y, c->uv.y, a->pos, b->pos, c->pos, area);
    }
    const Pixel solid = withOpacity(a->col, texel(texture, a->uv.x, a->uv.y));
    // Colours that change only from row to row (a vertical gradient) are filled a row at a time.
    const bool rowColour = !oneColour && oneTexel && planes[0].perX == 0.0f && planes[1].perX == 0.0f &&
                           planes[2].perX == 0.0f && planes[3].perX == 0.0f;

    for (int y = y0; y < y1; ++y) {
        const float centreY = static_cast<float>(y) + 0.5f;
        float left = -kFar;
        float right = kFar;
        for (const Side& side : sides) {
            if (!side.bounds) continue;
            const float x = side.crossing(centreY);
            if (side.left) {
                left = std::max(left, x);
            } else {
                right = std::min(right, x);
            }
        }
        const int x0 = std::max(clip.x0, firstCentreFrom(left));
        const int x1 = std::min(clip.x1, firstCentreFrom(right));
        if (x0 >= x1) continue;
        Pixel* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.width;
        if (oneColour && oneTexel) {
            fillSpan(row, x0, x1, solid);
            continue;
        }
        // Each value at the first pixel's centre, then stepped along the row.
        const float firstX = static_cast<float>(x0) + 0.5f;
        float values[6];
        for (int i = 0; i < 6; ++i) values[i] = planes[i].at + planes[i].perX * firstX + planes[i].perY * centreY;
        const auto colourOf = [&values] {
            return toByte(values[0]) | (toByte(values[1]) << 8) | (toByte(values[2]) << 16) | (toByte(values[3]) << 24);
        };
        if (rowColour) {
            fillSpan(row, x0, x1, withOpacity(colourOf(), texel(texture, a->uv.x, a->uv.y)));
            continue;
        }
        const std::uint32_t oneOpacity = oneTexel ? texel(texture, a->uv.x, a->uv.y) : 0;
        for (int x = x0; x < x1; ++x) {
            const Pixel colour = oneColour ? a->col : colourOf();
            const std::uint32_t opacity = oneTexel ? oneOpacity : texel(texture, values[4], values[5]);
            row[x] = blend(row[x], withOpacity(colour, opacity));
            for (int i = 0; i < 6; ++i) values[i] += planes[i].perX;
        }
    }
}

bool isQuad(const ImDrawIdx* index) {
    const ImDrawIdx first = index[0];
    return index[1] == first + 1 && index[2] == first + 2 && index[3] == first && index[4] == first + 2 &&
           index[5] == first + 3;
}

ImDrawVert placed(const ImDrawVert& vertex, const ImVec2& origin, const ImVec2& scale) {
    ImDrawVert moved = vertex;
    moved.pos = ImVec2((vertex.pos.x - origin.x) * scale.x, (vertex.pos.y - origin.y) * scale.y);
    return moved;
}

}  // namespace

void rasterizeDrawData(const ImDrawData& drawData, const PixelBuffer& target, const AlphaTexture& texture,
                       const PictureRect* within) {
    if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
    const PictureRect bounds = within != nullptr ? *within : PictureRect{0, 0, target.width, target.height};
    const ImVec2 origin = drawData.DisplayPos;
    const ImVec2 scale = drawData.FramebufferScale;
    const bool moved = origin.x != 0.0f || origin.y != 0.0f || scale.x != 1.0f || scale.y != 1.0f;
    for (int n = 0; n < drawData.CmdListsCount; ++n) {
        const ImDrawList& list = *drawData.CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(&list, &cmd);
                continue;
            }
            // Cut at whole pixels, as a renderer's scissor rectangle is.
            const auto whole = [](float value) { return static_cast<int>(held(value)); };
            const Clip clip{std::max({0, bounds.x0, whole((cmd.ClipRect.x - origin.x) * scale.x)}),
                            std::max({0, bounds.y0, whole((cmd.ClipRect.y - origin.y) * scale.y)}),
                            std::min({target.width, bounds.x1, whole((cmd.ClipRect.z - origin.x) * scale.x)}),
                            std::min({target.height, bounds.y1, whole((cmd.ClipRect.w - origin.y) * scale.y)})};
            if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
            const AlphaTexture* sampled =
                cmd.TextureId == texture.id && texture.alpha != nullptr ? &texture : nullptr;
            const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned i = 0; i + 3 <= cmd.ElemCount;) {
                if (i + 6 <= cmd.ElemCount && isQuad(indices + i)) {
                    ImDrawVert quad[4];
                    for (int k = 0; k < 4; ++k) {
                        const ImDrawVert& vertex = vertices[indices[i] + k];
                        quad[k] = moved ? placed(vertex, origin, scale) : vertex;
                    }
                    if (finite(quad[0]) && finite(quad[2]) && isPlainRect(quad)) {
                        fillRect(quad, clip, target, sampled);
                        i += 6;
                        continue;
                    }
                }
                ImDrawVert corner[3];
                for (int k = 0; k < 3; ++k) {
                    const ImDrawVert& vertex = vertices[indices[i + static_cast<unsigned>(k)]];
                    corner[k] = moved ? placed(vertex, origin, scale) : vertex;
                }
                fillTriangle(corner[0], corner[1], corner[2], clip, target, sampled);
                i += 3;
            }
        }
    }
}
