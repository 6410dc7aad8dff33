#include "sim/render/pixel_raster.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace quellix_test {
namespace {

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);

// One draw list drawn into a small picture, as the screen draws a frame.
class Raster {
public:
    Raster(int width, int height, ImU32 background)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), background) {
        shared_.SetCircleTessellationMaxError(0.3f);
        list_._ResetForNewFrame();
        list_.Flags = ImDrawListFlags_AllowVtxOffset;  // no anti-aliasing: exact edges
        list_.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)));
        list_.PushTextureID(texture.id);
    }

    ImDrawList& list() { return list_; }

    void draw() {
        ImDrawList* lists[] = {&list_};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
        data.FramebufferScale = ImVec2(1, 1);
        rasterizeDrawData(data, PixelBuffer{width_, height_, pixels_.data()}, texture);
    }

    ImU32 at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    int width() const { return width_; }
    int height() const { return height_; }

    // How many pixels hold that value.
    int count(ImU32 value) const {
        int n = 0;
        for (const ImU32 p : pixels_) n += p == value ? 1 : 0;
        return n;
    }

    AlphaTexture texture{reinterpret_cast<ImTextureID>(1), 0, 0, nullptr};

private:
    int width_;
    int height_;
    std::vector<ImU32> pixels_;
    ImDrawListSharedData shared_;
    ImDrawList list_{&shared_};
};

int channel(ImU32 colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xffu);
}

// A convex polygon's inside at a point, with the point's distance from its
// nearest side: >0 inside, <0 outside (corners given clockwise on the screen).
float insideBy(const std::vector<ImVec2>& corners, float x, float y) {
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const ImVec2 a = corners[i];
        const ImVec2 b = corners[(i + 1) % corners.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        nearest = std::min(nearest, ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length);
    }
    return nearest;
}

TEST(PixelRaster, TranslucentShapesBlendOnceEverywhereInsideAndNowhereElse) {
    std::vector<ImVec2> diamond{{40, 6}, {74, 40}, {40, 74}, {6, 40}};
    std::vector<ImVec2> polygon;
    for (int i = 0; i < 13; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / 13.0f;
        polygon.push_back(ImVec2(40.3f + 31.7f * std::cos(angle), 39.6f + 30.9f * std::sin(angle)));
    }
    for (const auto& corners : {diamond, polygon}) {
        Raster raster(80, 80, kWhite);
        const ImU32 colour = IM_COL32(200, 0, 0, 128);
        raster.list().AddConvexPolyFilled(corners.data(), static_cast<int>(corners.size()), colour);
        raster.draw();
        const ImU32 once = IM_COL32(227, 127, 127, 255);
        for (int y = 0; y < raster.height(); ++y) {
            for (int x = 0; x < raster.width(); ++x) {
                const float inside = insideBy(corners, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const ImU32 pixel = raster.at(x, y);
                if (inside > 0.01f) {
                    ASSERT_EQ(pixel, once) << "inside, blended once: " << x << "," << y;
                } else if (inside < -0.01f) {
                    ASSERT_EQ(pixel, kWhite) << "outside: " << x << "," << y;
                } else {
                    ASSERT_TRUE(pixel == once || pixel == kWhite) << "on the edge: " << x << "," << y;
                }
            }
        }
    }
}

TEST(PixelRaster, OnePixelLinesCoverTheirOwnRowOrColumn) {
    Raster raster(60, 50, kBlack);
    raster.list().AddLine(ImVec2(10, 10), ImVec2(50, 10), kWhite);  // Dear ImGui puts it on pixel row 10
    raster.list().AddLine(ImVec2(20, 5), ImVec2(20, 40), kWhite);   // and this on column 20
    raster.draw();
    for (int x = 0; x < 60; ++x) {
        EXPECT_EQ(raster.at(x, 10), x >= 10 && x < 50 ? kWhite : kBlack) << x;
        EXPECT_EQ(raster.at(x, 9), x == 20 ? kWhite : kBlack) << x;
        EXPECT_EQ(raster.at(x, 11), x == 20 ? kWhite : kBlack) << x;
    }
    for (int y = 0; y < 50; ++y) EXPECT_EQ(raster.at(20, y), y >= 5 && y < 40 ? kWhite : kBlack) << y;
    EXPECT_EQ(raster.count(kWhite), 40 + 35 - 1);
}

TEST(PixelRaster, ClipRectanglesCutAtWholePixels) {
    Raster raster(30, 30, kBlack);
    raster.list().PushClipRect(ImVec2(5.7f, 5.2f), ImVec2(20.9f, 20.5f));
    raster.list().AddRectFilled(ImVec2(0, 0), ImVec2(30, 30), kWhite);                     // rectangle path
    raster.list().AddTriangleFilled(ImVec2(0, 0), ImVec2(60, 0), ImVec2(0, 60), kWhite);  // triangle path
    raster.list().PopClipRect();
    raster.draw();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(raster.at(x, y), x >= 5 && x < 20 && y >= 5 && y < 20 ? kWhite : kBlack) << x << "," << y;
        }
    }
}

TEST(PixelRaster, VertexColoursAreInterpolated) {
    Raster raster(10, 100, kBlack);
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    const ImU32 blue = IM_COL32(0, 0, 255, 255);
    raster.list().AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(10, 100), red, red, blue, blue);
    raster.draw();
    const struct {
        int y;
        int red;
    } rows[] = {{0, 254}, {25, 190}, {50, 126}, {75, 62}, {99, 1}};
    for (const auto& row : rows) {
        for (const int x : {0, 5, 9}) {
            const ImU32 pixel = raster.at(x, row.y);
            EXPECT_NEAR(channel(pixel, IM_COL32_R_SHIFT), row.red, 2) << x << "," << row.y;
            EXPECT_NEAR(channel(pixel, IM_COL32_B_SHIFT), 255 - row.red, 2) << x << "," << row.y;
        }
    }
}

TEST(PixelRaster, TexturedRectanglesTakeEachTexelsOpacity) {
    const unsigned char alpha[] = {0, 64, 128, 255, 255, 128, 64, 0};  // 4 x 2
    Raster raster(20, 20, kBlack);
    raster.texture.width = 4;
    raster.texture.height = 2;
    raster.texture.alpha = alpha;
    const ImU32 green = IM_COL32(0, 255, 0, 255);
    raster.list().PrimReserve(6, 4);
    raster.list().PrimRectUV(ImVec2(10, 10), ImVec2(14, 12), ImVec2(0, 0), ImVec2(1, 1), green);
    // The same picture at twice the size: each texel covers 2 x 2 pixels.
    raster.list().PrimReserve(6, 4);
    raster.list().PrimRectUV(ImVec2(2, 14), ImVec2(10, 18), ImVec2(0, 0), ImVec2(1, 1), green);
    raster.draw();
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 4; ++tx) {
            const int a = alpha[ty * 4 + tx];
            EXPECT_EQ(channel(raster.at(10 + tx, 10 + ty), IM_COL32_G_SHIFT), a) << tx << "," << ty;
            EXPECT_EQ(channel(raster.at(2 + 2 * tx + 1, 14 + 2 * ty + 1), IM_COL32_G_SHIFT), a) << tx << "," << ty;
        }
    }
    EXPECT_EQ(raster.at(14, 10), kBlack);
    EXPECT_EQ(raster.at(10, 12), kBlack);
}

// Drawn smaller than its texels (a screen shown scaled down in a window), a
// picture keeps every stroke: a one-texel line between two pixel centres,
// which nearest-texel sampling would drop, shows in the pixels it covers;
// nothing of the texels beside the quad's own bleeds in.
TEST(PixelRaster, ShrunkTexturesKeepThinStrokesAndTheirOwnTexelsOnly) {
    // 8 x 9: a line along row 3, and a fully opaque column 7 beside the quad's texels (0..5).
    std::vector<unsigned char> alpha(8 * 9, 0);
    for (int x = 0; x < 6; ++x) alpha[3 * 8 + x] = 255;
    for (int y = 0; y < 9; ++y) alpha[y * 8 + 7] = 255;
    Raster raster(20, 20, kBlack);
    raster.texture.width = 8;
    raster.texture.height = 9;
    raster.texture.alpha = alpha.data();
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    // Texels 0..6 x 0..9 into 4 x 3 pixels: 1.5 x 3 texels a pixel. Row 3
    // lies in pixel row 1 (texel rows 3..6), away from its centre (4.5).
    raster.list().PrimReserve(6, 4);
    raster.list().PrimRectUV(ImVec2(2, 2), ImVec2(6, 5), ImVec2(0, 0), ImVec2(6.0f / 8.0f, 1), white);
    raster.draw();
    for (int x = 2; x < 6; ++x) {
        const int line = channel(raster.at(x, 3), IM_COL32_G_SHIFT);
        EXPECT_GT(line, 255 / 3) << x;  // a third of the pixel's texels, and raised
        EXPECT_LT(line, 255) << x;
        EXPECT_EQ(raster.at(x, 2), kBlack) << x;  // nothing above it,
        EXPECT_EQ(raster.at(x, 4), kBlack) << x;  // nor below: column 7 stays out of the last column too
    }
}

TEST(PixelRaster, GeometryFarOffThePictureOrNotANumberDrawsOnlyWhatLiesInside) {
    Raster raster(40, 40, kBlack);
    const float huge = 1.0e30f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    raster.list().AddTriangleFilled(ImVec2(-huge, 10), ImVec2(huge, 10), ImVec2(0, huge), kWhite);
    raster.list().AddTriangleFilled(ImVec2(nan, 0), ImVec2(40, 0), ImVec2(0, 5), IM_COL32(255, 0, 0, 255));
    raster.list().AddRectFilled(ImVec2(-huge, -huge), ImVec2(5, 5), IM_COL32(0, 0, 255, 255));
    raster.draw();
    EXPECT_EQ(raster.at(20, 9), kBlack);
    EXPECT_EQ(raster.at(20, 10), kWhite);
    EXPECT_EQ(raster.at(1, 39), kWhite);
    EXPECT_EQ(raster.at(4, 4), IM_COL32(0, 0, 255, 255));
    EXPECT_EQ(raster.count(IM_COL32(255, 0, 0, 255)), 0);
}

}  // namespace
}  // namespace quellix_test
