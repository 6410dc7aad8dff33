/*
 * Reads back the text a draw list shows, as lines. Every visible glyph of the atlas is indexed by
 * its texture corner. Vertices are then scanned for quads whose four texture corners match a
 * glyph, and each glyph's pen position and line top are worked out from its scale. Lines are split
 * wherever the top moves, and spaces are rebuilt from the gaps between glyphs.
 */
#include "sim/render/drawn_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <imgui_internal.h>

namespace Velmora::Sim {
namespace {

struct GlyphOf {
    const ImFontGlyph* glyph;
    const ImFont* font;
};

// A glyph's top-left texture corner, which no two glyphs of an atlas share.
std::uint64_t cornerKey(ImVec2 uv) {
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    std::memcpy(&u, &uv.x, sizeof u);
    std::memcpy(&v, &uv.y, sizeof v);
    return (std::uint64_t{u} << 32) | v;
}

std::unordered_map<std::uint64_t, GlyphOf> glyphsByCorner(const ImFontAtlas& atlas) {
    std::unordered_map<std::uint64_t, GlyphOf> glyphs;
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            // Only visible glyphs are indexed, so spaces never match and come from the gaps
            // instead. With duplicate corners, emplace keeps the first glyph.
            if (glyph.Visible) glyphs.emplace(cornerKey(ImVec2(glyph.U0, glyph.V0)), GlyphOf{&glyph, font});
        }
    }
    return glyphs;
}

// Dear ImGui's rectangle with texture corners: top-left, top-right, bottom-right, bottom-left.
bool isQuadOf(const ImDrawVert* corner, const ImFontGlyph& glyph) {
    return corner[0].uv.x == glyph.U0 && corner[0].uv.y == glyph.V0 && corner[1].uv.x == glyph.U1 &&
           corner[1].uv.y == glyph.V0 && corner[2].uv.x == glyph.U1 && corner[2].uv.y == glyph.V1 &&
           corner[3].uv.x == glyph.U0 && corner[3].uv.y == glyph.V1;
}

void appendUtf8(std::string& text, unsigned int codepoint) {
    char buffer[5] = {};
    text += ImTextCharToUtf8(buffer, codepoint);
}

}  // namespace

std::vector<std::string> textDrawnIn(const ImDrawList& list, const ImFontAtlas& atlas) {
    const std::unordered_map<std::uint64_t, GlyphOf> glyphs = glyphsByCorner(atlas);
    std::vector<std::string> lines;
    std::string line;
    bool inLine = false;
    float lineTop = 0.0f;
    float penAfter = 0.0f;  // where the pen stood after the last glyph
    float spaceWidth = 0.0f;

    const ImDrawVert* vertices = list.VtxBuffer.Data;
    const int count = list.VtxBuffer.Size;
    for (int i = 0; i + 3 < count;) {
        const auto found = glyphs.find(cornerKey(vertices[i].uv));
        if (found == glyphs.end() || !isQuadOf(vertices + i, *found->second.glyph)) {
            // Steps one vertex at a time, because other shapes do not come in groups of four.
            ++i;
            continue;
        }
        const ImFontGlyph& glyph = *found->second.glyph;
        const ImFont& font = *found->second.font;
        const float width = glyph.X1 - glyph.X0;
        // Screen width over font width: a glyph 8 units wide drawn 16 pixels wide gives scale 2.
        const float scale = width > 0.0f ? (vertices[i + 1].pos.x - vertices[i].pos.x) / width : 1.0f;
        // Where Dear ImGui's pen stood for this glyph, and the top of its line.
        const float pen = vertices[i].pos.x - glyph.X0 * scale;
        const float top = vertices[i].pos.y - glyph.Y0 * scale;

        // A top more than half a pixel away starts a new line, so returning to an earlier row
        // starts another entry.
        if (!inLine || top > lineTop + 0.5f || top < lineTop - 0.5f) {
            if (inLine) lines.push_back(std::move(line));
            line.clear();
            inLine = true;
            lineTop = top;
        } else if (spaceWidth > 0.0f) {
            // The gap rounded to whole spaces: a 14-pixel gap with a 7-pixel space gives two
            // blanks; overlaps give none.
            const long blanks = std::lround((pen - penAfter) / spaceWidth);
            if (blanks > 0) line.append(static_cast<std::size_t>(blanks), ' ');
        }
        appendUtf8(line, glyph.Codepoint);
        penAfter = pen + glyph.AdvanceX * scale;
        const ImFontGlyph* space = font.FindGlyphNoFallback(' ');
        spaceWidth = space != nullptr ? space->AdvanceX * scale : 0.0f;
        i += 4;
    }
    if (inLine) lines.push_back(std::move(line));
    return lines;
}

}  // namespace Velmora::Sim
