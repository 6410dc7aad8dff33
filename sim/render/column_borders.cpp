#include "sim/render/column_borders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <imgui.h>

namespace {

// A one-pixel line as Dear ImGui strokes it without anti-aliasing: four
// vertices, the first two along one side from the line's start to its end,
// the other two back along the other side, all of one colour on one texel.
bool isSolid(const ImDrawVert* v) {
    for (int i = 1; i < 4; ++i) {
        if (v[i].col != v[0].col || v[i].uv.x != v[0].uv.x || v[i].uv.y != v[0].uv.y) return false;
    }
    return true;
}

// Dear ImGui offsets a line's sides by a fast, approximate inverse square
// root: its corners miss the pixel grid by a few ten-thousandths.
bool near(float a, float b) {
    return std::fabs(a - b) < 0.01f;
}

// Top to bottom: v[0] and v[3] at the top, v[1] and v[2] at the bottom.
bool isDownwardLine(const ImDrawVert* v) {
    return near(v[0].pos.x, v[1].pos.x) && near(v[2].pos.x, v[3].pos.x) && near(v[0].pos.x - v[3].pos.x, 1.0f) &&
           near(v[0].pos.y, v[3].pos.y) && near(v[1].pos.y, v[2].pos.y) && v[1].pos.y > v[0].pos.y;
}

// Left to right: v[0] and v[1] along the top edge.
bool isRightwardLine(const ImDrawVert* v) {
    return near(v[0].pos.y, v[1].pos.y) && near(v[2].pos.y, v[3].pos.y) && near(v[3].pos.y - v[0].pos.y, 1.0f) &&
           near(v[0].pos.x, v[3].pos.x) && near(v[1].pos.x, v[2].pos.x) && v[1].pos.x > v[0].pos.x;
}

struct Border {
    ImDrawVert* vertices;
    float clipBottom;
};

struct Rule {
    float top;
    float left;
    float right;
};

}  // namespace

void endColumnBordersAtLastRule(ImDrawList& list, int firstIndex, float spacing) {
    std::vector<Border> borders;
    std::vector<Rule> rules;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) continue;
        const unsigned end = cmd.IdxOffset + cmd.ElemCount;
        for (unsigned k = std::max(cmd.IdxOffset, static_cast<unsigned>(std::max(firstIndex, 0))); k + 6 <= end; ++k) {
            const ImDrawIdx* index = &list.IdxBuffer[static_cast<int>(k)];
            const unsigned a = index[0];
            // The two triangles of a quad, as Dear ImGui writes every one.
            if (index[1] != a + 1 || index[2] != a + 2 || index[3] != a || index[4] != a + 2 || index[5] != a + 3) {
                continue;
            }
            const unsigned first = cmd.VtxOffset + a;
            if (first + 4 > static_cast<unsigned>(list.VtxBuffer.Size)) continue;
            ImDrawVert* v = &list.VtxBuffer[static_cast<int>(first)];
            if (!isSolid(v)) continue;
            if (isDownwardLine(v)) {
                borders.push_back({v, cmd.ClipRect.w});
            } else if (isRightwardLine(v)) {
                rules.push_back({v[0].pos.y, v[0].pos.x, v[1].pos.x});
            } else {
                continue;
            }
            k += 5;
        }
    }
    for (const Border& border : borders) {
        ImDrawVert* v = border.vertices;
        const float x = (v[0].pos.x + v[3].pos.x) / 2.0f;
        const float top = v[0].pos.y;
        const float bottom = v[1].pos.y;
        if (bottom >= border.clipBottom - 0.5f) continue;  // cut off by the window: the table goes on below
        float closing = -FLT_MAX;
        for (const Rule& rule : rules) {
            const bool crosses = rule.left <= x && x <= rule.right && rule.top > top && rule.top < bottom;
            if (crosses && bottom - (rule.top + 1.0f) <= spacing + 0.5f) closing = std::max(closing, std::round(rule.top));
        }
        if (closing > -FLT_MAX) {
            v[1].pos.y = closing + 1.0f;
            v[2].pos.y = closing + 1.0f;
        }
    }
}
