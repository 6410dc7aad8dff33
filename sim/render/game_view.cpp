#include "sim/render/game_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <imgui.h>
#include <imgui_internal.h>

#include "sim/render/gui_look.h"

namespace {

using Velmora::Host::GameMode;
using Velmora::Host::MatchPhase;

// The arena in world units: x across the pitch, z away from the camera, the
// camera above the near goal line looking level towards the far goal.
constexpr float kHalfWidth = 40.0f;
constexpr float kNearZ = 9.0f;
constexpr float kFarZ = 111.0f;
constexpr float kMidZ = (kNearZ + kFarZ) / 2.0f;
constexpr float kCameraHeight = 11.0f;
constexpr float kPi = 3.14159265f;

// The local car, and the pads it and the other car take when the game says so.
constexpr float kLocalCarX = -4.0f;
constexpr float kLocalCarZ = 16.0f;
constexpr float kOtherCarX = 9.0f;
constexpr float kOtherCarZ = 34.0f;
struct Spot {
    float x;
    float z;
};
constexpr Spot kLocalSmallPad{3.0f, 24.0f};
constexpr Spot kLocalBigPad{36.0f, kMidZ};
constexpr Spot kOtherSmallPad{14.0f, 44.0f};
constexpr Spot kOtherBigPad{34.0f, kFarZ - 12.0f};
constexpr Spot kBigPads[] = {{-34, kNearZ + 12}, {34, kNearZ + 12}, {-36, kMidZ},
                             {36, kMidZ},        {-34, kFarZ - 12}, {34, kFarZ - 12}};
constexpr Spot kSmallPads[] = {kLocalSmallPad, {-10, 24}, kOtherSmallPad, {-14, 44}, {22, 72},   {-22, 72},
                               {0, 84},        {12, 94},  {-12, 94},      {24, 34},  {-24, 34}, {0, 36}};
constexpr float kBigPadRadius = 1.6f;
constexpr float kSmallPadRadius = 0.6f;

struct Camera {
    float centerX;
    float horizonY;
    float focal;

    ImVec2 project(float x, float z, float up = 0.0f) const {
        return ImVec2(centerX + focal * x / z, horizonY + focal * (kCameraHeight - up) / z);
    }
};

// Looking a little to the left of the pitch's axis, so that the ball and the
// far goal stand clear of the settings window in the upper left.
Camera cameraFor(float width, float height) {
    return Camera{width * 0.64f, height * 0.40f, height * 0.74f};
}

ImU32 rgba(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

ImU32 withAlpha(ImU32 colour, float alpha) {
    const float clamped = std::clamp(alpha, 0.0f, 1.0f);
    const auto a = static_cast<ImU32>(std::lround(static_cast<float>(colour >> IM_COL32_A_SHIFT) * clamped));
    return (colour & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
}

// ---------------------------------------------------------------- backdrop

void drawSky(ImDrawList& list, float width, float horizonY, float unit) {
    list.AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(width, horizonY), rgba(6, 10, 28), rgba(6, 10, 28),
                                 rgba(38, 58, 104), rgba(38, 58, 104));
    // A few fixed stars, placed by a small hash so that every picture is the same.
    for (unsigned i = 0; i < 90; ++i) {
        const unsigned h = (i + 1) * 2654435761u;
        const float x = static_cast<float>(h % 10007u) / 10007.0f * width;
        const float y = static_cast<float>((h / 10007u) % 9973u) / 9973.0f * horizonY * 0.55f;
        const int glow = 120 + static_cast<int>((h >> 7) % 120u);
        list.AddCircleFilled(ImVec2(x, y), unit * (i % 7 == 0 ? 1.6f : 1.0f), rgba(glow, glow, 255, glow), 6);
    }
}

void drawStands(ImDrawList& list, const Camera& camera, float width, float unit) {
    // The far stand rises behind the far goal; the side walls run towards the camera.
    const float standTop = camera.horizonY - 70.0f * unit;
    const float standBottom = camera.project(0.0f, kFarZ).y;
    list.AddRectFilledMultiColor(ImVec2(0, standTop), ImVec2(width, standBottom), rgba(30, 34, 52), rgba(30, 34, 52),
                                 rgba(18, 20, 32), rgba(18, 20, 32));
    // Crowd: rows of muted dots.
    for (int row = 0; row < 6; ++row) {
        const float y = standTop + (10.0f + 9.0f * static_cast<float>(row)) * unit;
        for (int seat = 0; seat < 160; ++seat) {
            const unsigned h = static_cast<unsigned>(seat * 131 + row * 977) * 2246822519u;
            const float x = (static_cast<float>(seat) + 0.5f) / 160.0f * width + static_cast<float>(h % 5u) - 2.0f;
            const int shade = 60 + static_cast<int>(h % 70u);
            list.AddCircleFilled(ImVec2(x, y), 2.2f * unit, rgba(shade, shade - 10, shade + 20), 6);
        }
    }
    // Floodlights on the stand's roof.
    for (int i = 0; i < 4; ++i) {
        const float x = width * (0.14f + 0.24f * static_cast<float>(i));
        const ImVec2 lamp(x, standTop - 12.0f * unit);
        list.AddCircleFilled(lamp, 26.0f * unit, rgba(255, 240, 200, 28), 32);
        list.AddCircleFilled(lamp, 12.0f * unit, rgba(255, 245, 215, 70), 24);
        list.AddRectFilled(ImVec2(x - 16.0f * unit, lamp.y - 5.0f * unit), ImVec2(x + 16.0f * unit, lamp.y + 5.0f * unit),
                           rgba(250, 250, 235), 2.0f * unit);
    }
    // Side walls from the far corners out of the picture.
    const ImVec2 farLeft = camera.project(-kHalfWidth, kFarZ);
    const ImVec2 farRight = camera.project(kHalfWidth, kFarZ);
    const ImVec2 nearLeft = camera.project(-kHalfWidth, kNearZ);
    const ImVec2 nearRight = camera.project(kHalfWidth, kNearZ);
    const ImVec2 farLeftTop = camera.project(-kHalfWidth, kFarZ, 9.0f);
    const ImVec2 farRightTop = camera.project(kHalfWidth, kFarZ, 9.0f);
    const ImVec2 nearLeftTop = camera.project(-kHalfWidth, kNearZ, 9.0f);
    const ImVec2 nearRightTop = camera.project(kHalfWidth, kNearZ, 9.0f);
    list.AddQuadFilled(farLeftTop, farLeft, nearLeft, nearLeftTop, rgba(34, 44, 78, 230));
    list.AddQuadFilled(farRight, farRightTop, nearRightTop, nearRight, rgba(34, 44, 78, 230));
    list.AddLine(farLeftTop, nearLeftTop, rgba(90, 160, 255, 200), 3.0f * unit);
    list.AddLine(farRightTop, nearRightTop, rgba(255, 150, 70, 200), 3.0f * unit);
}

// A filled circle lying on the ground, seen in perspective.
void groundDisc(ImDrawList& list, const Camera& camera, Spot at, float radius, ImU32 colour, int segments = 24) {
    ImVec2 points[48];
    segments = std::min(segments, 48);
    for (int i = 0; i < segments; ++i) {
        // Clockwise on the screen, as Dear ImGui's anti-aliased fill wants it.
        const float angle = -2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        points[i] = camera.project(at.x + radius * std::cos(angle), at.z + radius * std::sin(angle));
    }
    list.AddConvexPolyFilled(points, segments, colour);
}

void drawPitch(ImDrawList& list, const Camera& camera, float unit) {
    // Mown stripes across the pitch, equal in the world and so narrower with distance.
    constexpr int kStripes = 12;
    for (int i = 0; i < kStripes; ++i) {
        const float z0 = kNearZ + (kFarZ - kNearZ) * static_cast<float>(i) / kStripes;
        const float z1 = kNearZ + (kFarZ - kNearZ) * static_cast<float>(i + 1) / kStripes;
        const ImU32 green = i % 2 == 0 ? rgba(52, 128, 58) : rgba(44, 112, 50);
        list.AddQuadFilled(camera.project(-kHalfWidth, z0), camera.project(kHalfWidth, z0),
                           camera.project(kHalfWidth, z1), camera.project(-kHalfWidth, z1), green);
    }
    const ImU32 line = rgba(235, 240, 235, 215);
    const float thickness = 3.0f * unit;
    const ImVec2 outline[] = {camera.project(-kHalfWidth + 1, kNearZ + 1), camera.project(kHalfWidth - 1, kNearZ + 1),
                              camera.project(kHalfWidth - 1, kFarZ - 1), camera.project(-kHalfWidth + 1, kFarZ - 1)};
    list.AddPolyline(outline, 4, line, ImDrawFlags_Closed, thickness);
    list.AddLine(camera.project(-kHalfWidth + 1, kMidZ), camera.project(kHalfWidth - 1, kMidZ), line, thickness);

    // The centre circle, a circle on the ground.
    ImVec2 circle[64];
    for (int i = 0; i < 64; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / 64.0f;
        circle[i] = camera.project(12.0f * std::cos(angle), kMidZ + 12.0f * std::sin(angle));
    }
    list.AddPolyline(circle, 64, line, ImDrawFlags_Closed, thickness);

    // Goal boxes at both ends.
    for (const float end : {kNearZ + 1.0f, kFarZ - 1.0f}) {
        const float depth = end < kMidZ ? 10.0f : -10.0f;
        const ImVec2 box[] = {camera.project(-14.0f, end), camera.project(-14.0f, end + depth),
                              camera.project(14.0f, end + depth), camera.project(14.0f, end)};
        list.AddPolyline(box, 4, line, ImDrawFlags_None, thickness);
    }

    // Boost pads: big ones glowing orange in the corners and at the sides, small ones about the pitch.
    for (const Spot& spot : kBigPads) {
        groundDisc(list, camera, spot, kBigPadRadius + 1.2f, rgba(255, 120, 20, 70));
        groundDisc(list, camera, spot, kBigPadRadius, rgba(255, 140, 30, 235));
    }
    for (const Spot& spot : kSmallPads) {
        groundDisc(list, camera, spot, kSmallPadRadius + 0.4f, rgba(255, 190, 70, 50), 16);
        groundDisc(list, camera, spot, kSmallPadRadius, rgba(255, 200, 90, 210), 16);
    }
}

void drawFarGoal(ImDrawList& list, const Camera& camera, float unit) {
    const float z = kFarZ - 1.0f;
    const ImVec2 bottomLeft = camera.project(-9.0f, z);
    const ImVec2 topRight = camera.project(9.0f, z, 6.5f);
    list.AddRectFilled(ImVec2(bottomLeft.x, topRight.y), ImVec2(topRight.x, bottomLeft.y), rgba(255, 140, 60, 60));
    list.AddRect(ImVec2(bottomLeft.x, topRight.y), ImVec2(topRight.x, bottomLeft.y), rgba(255, 170, 90, 240), 0.0f,
                 ImDrawFlags_None, 3.0f * unit);
}

void drawBall(ImDrawList& list, const Camera& camera, float unit) {
    const ImVec2 ground = camera.project(0.0f, kMidZ);
    const ImVec2 centre = camera.project(0.0f, kMidZ, 1.9f);
    const float radius = ground.y - centre.y;
    groundDisc(list, camera, Spot{0.4f, kMidZ + 0.3f}, 2.0f, rgba(0, 0, 0, 90), 32);
    list.AddCircleFilled(centre, radius, rgba(200, 205, 215), 40);
    list.AddCircleFilled(ImVec2(centre.x - radius * 0.3f, centre.y - radius * 0.3f), radius * 0.55f,
                         rgba(240, 242, 248), 32);
    list.AddCircle(centre, radius, rgba(120, 125, 140), 40, 1.5f * unit);
}

// Screen pixels per car unit for a car standing at depth z (a car is 116 units wide).
float carScale(const Camera& camera, float z) {
    return camera.focal / z / 40.0f;
}

// A car seen from behind: body, cabin, wheels and two rear lights.
void drawCar(ImDrawList& list, const Camera& camera, float x, float z, ImU32 body) {
    const ImVec2 base = camera.project(x, z);
    const float s = carScale(camera, z);
    auto at = [&](float dx, float dy) { return ImVec2(base.x + dx * s, base.y - dy * s); };
    list.AddRectFilled(at(-58, 4), at(58, -4), rgba(0, 0, 0, 80), 6.0f * s);
    list.AddRectFilled(at(-52, 26), at(-30, 0), rgba(24, 24, 28), 4.0f * s);
    list.AddRectFilled(at(30, 26), at(52, 0), rgba(24, 24, 28), 4.0f * s);
    list.AddRectFilled(at(-50, 48), at(50, 14), body, 8.0f * s);
    list.AddQuadFilled(at(-34, 48), at(34, 48), at(26, 70), at(-26, 70), body);
    list.AddQuadFilled(at(-28, 50), at(28, 50), at(22, 66), at(-22, 66), rgba(150, 200, 240, 200));
    list.AddRectFilled(at(-46, 40), at(-32, 32), rgba(255, 60, 50), 2.0f * s);
    list.AddRectFilled(at(32, 40), at(46, 32), rgba(255, 60, 50), 2.0f * s);
}

// ------------------------------------------------------------- state layer

// The flames' light on the ground behind the car, drawn before the car (a car
// is 1.45 world units either side of its middle).
void drawFlameGlow(ImDrawList& list, const Camera& camera, float x, float z) {
    groundDisc(list, camera, Spot{x, z - 1.0f}, 1.9f, rgba(255, 150, 40, 45), 32);
    groundDisc(list, camera, Spot{x, z - 0.8f}, 1.2f, rgba(255, 180, 70, 60), 32);
}

// Flames blown back from the car's two exhausts towards the camera, each
// layered from an orange edge to a white core, drawn as fans so that each
// layer stays convex.
void drawFlame(ImDrawList& list, const Camera& camera, float x, float z) {
    const ImVec2 base = camera.project(x, z);
    const float s = carScale(camera, z);
    struct Layer {
        float halfWidth;
        float length;
        ImU32 colour;
    };
    const Layer layers[] = {{11.0f, 66.0f, rgba(255, 96, 24, 215)},
                            {7.5f, 48.0f, rgba(255, 180, 50, 240)},
                            {4.0f, 28.0f, rgba(255, 248, 210, 255)}};
    for (const float side : {-17.0f, 17.0f}) {
        const ImVec2 exhaust(base.x + side * s, base.y - 20.0f * s);
        for (const Layer& layer : layers) {
            // A drop: round at the exhaust, pointed towards the camera (down the screen).
            list.PathArcTo(exhaust, layer.halfWidth * s, kPi, 2.0f * kPi, 10);
            list.PathLineTo(ImVec2(exhaust.x + layer.halfWidth * 0.45f * s, exhaust.y + layer.length * 0.55f * s));
            list.PathLineTo(ImVec2(exhaust.x, exhaust.y + layer.length * s));
            list.PathLineTo(ImVec2(exhaust.x - layer.halfWidth * 0.45f * s, exhaust.y + layer.length * 0.55f * s));
            list.PathFillConvex(layer.colour);
        }
    }
}

// A column of light rising from `foot` to height `topY`, narrowing and fading
// towards its top.
void taperedBeam(ImDrawList& list, ImVec2 foot, float topY, float halfWidth, ImU32 colour) {
    const ImU32 clear = withAlpha(colour, 0.0f);
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    list.PrimReserve(6, 4);
    const auto index = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    list.PrimWriteVtx(ImVec2(foot.x - halfWidth * 0.45f, topY), uv, clear);
    list.PrimWriteVtx(ImVec2(foot.x + halfWidth * 0.45f, topY), uv, clear);
    list.PrimWriteVtx(ImVec2(foot.x + halfWidth, foot.y), uv, colour);
    list.PrimWriteVtx(ImVec2(foot.x - halfWidth, foot.y), uv, colour);
    for (const int corner : {0, 1, 2, 0, 2, 3}) list.PrimWriteIdx(static_cast<ImDrawIdx>(index + corner));
}

void drawPadFlash(ImDrawList& list, const Camera& camera, const GameViewState& state, const GameViewFonts& fonts,
                  float unit) {
    const bool big = state.padAmount >= 100.0f;
    const Spot spot = state.padByLocalCar ? (big ? kLocalBigPad : kLocalSmallPad) : (big ? kOtherBigPad : kOtherSmallPad);
    const float radius = big ? kBigPadRadius : kSmallPadRadius;
    const float strength = state.padFlash;
    // A burst of light on the pad, a ring spreading from it, and a beam rising.
    groundDisc(list, camera, spot, radius * (1.6f + 1.4f * (1.0f - strength)), withAlpha(rgba(255, 230, 120), 0.55f * strength));
    groundDisc(list, camera, spot, radius * 1.1f, withAlpha(rgba(255, 255, 235), strength));
    const ImVec2 foot = camera.project(spot.x, spot.z);
    const float beamWidth = camera.focal * radius / spot.z;
    const ImVec2 top = camera.project(spot.x, spot.z, big ? 9.0f : 5.0f);
    taperedBeam(list, foot, top.y, beamWidth, withAlpha(rgba(255, 220, 120), 0.65f * strength));
    // A spark on the pad, big enough to see on the far side of the pitch.
    list.AddCircleFilled(foot, std::max(9.0f * unit, beamWidth * 0.8f), withAlpha(rgba(255, 236, 160), 0.45f * strength), 24);
    list.AddCircleFilled(foot, std::max(4.0f * unit, beamWidth * 0.35f), withAlpha(rgba(255, 255, 240), strength), 16);
    if (state.padByLocalCar && fonts.label != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "+%d", static_cast<int>(std::lround(std::clamp(state.padAmount, 0.0f, 100.0f))));
        const float size = fonts.label->FontSize * unit;
        const ImVec2 extent = fonts.label->CalcTextSizeA(size, 1e9f, 0.0f, text);
        const ImVec2 at(std::round(foot.x - extent.x / 2.0f), std::round(top.y - extent.y - 4.0f * unit));
        list.AddText(fonts.label, size, ImVec2(at.x + 2.0f * unit, at.y + 2.0f * unit), withAlpha(rgba(0, 0, 0), strength), text);
        list.AddText(fonts.label, size, at, withAlpha(rgba(255, 236, 140), strength), text);
    }
}

// Text centred on a point, with a soft shadow under it.
void centredText(ImDrawList& list, ImFont* font, float size, ImVec2 centre, ImU32 colour, const char* text) {
    if (font == nullptr) return;
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, text);
    const ImVec2 at(std::round(centre.x - extent.x / 2.0f), std::round(centre.y - extent.y / 2.0f));
    const float drop = std::max(1.0f, std::round(size / 20.0f));
    list.AddText(font, size, ImVec2(at.x + drop, at.y + drop), rgba(0, 0, 0, 170), text);
    list.AddText(font, size, at, colour, text);
}

void clockText(char (&text)[24], std::int64_t seconds) {
    seconds = std::clamp<std::int64_t>(seconds, 0, 999 * 60 + 59);
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

const char* modeName(GameMode mode) {
    switch (mode) {
        case GameMode::Online: return "ONLINE";
        case GameMode::Freeplay: return "FREEPLAY";
        case GameMode::Offline: break;
    }
    return "OFFLINE";
}

ImU32 modeColour(GameMode mode) {
    switch (mode) {
        case GameMode::Online: return rgba(40, 150, 80);
        case GameMode::Freeplay: return rgba(40, 110, 200);
        case GameMode::Offline: break;
    }
    return rgba(90, 94, 106);
}

// The game's display along the top right: the mode, and the match clock
// while there is a match.
void drawTopBar(ImDrawList& list, float width, const GameViewState& state, const GameViewFonts& fonts, float unit) {
    const float top = 20.0f * unit;
    // The mode, in a pill at the right edge.
    if (fonts.label != nullptr) {
        const float size = fonts.label->FontSize * unit;
        const char* mode = modeName(state.mode);
        const ImVec2 extent = fonts.label->CalcTextSizeA(size, 1e9f, 0.0f, mode);
        const ImVec2 max(width - 24.0f * unit, top + 36.0f * unit);
        const ImVec2 min(max.x - extent.x - 32.0f * unit, top);
        list.AddRectFilled(min, max, modeColour(state.mode), 18.0f * unit);
        centredText(list, fonts.label, size, ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f),
                    rgba(255, 255, 255), mode);
    }
    const bool clockShown =
        state.phase == MatchPhase::Countdown || state.phase == MatchPhase::Playing || state.phase == MatchPhase::Over;
    if (!clockShown || fonts.clock == nullptr) return;
    // The match clock, centred over the part of the screen the settings window leaves free.
    const float centreX = width - 370.0f * unit;
    const ImVec2 min(centreX - 100.0f * unit, top - 8.0f * unit);
    const ImVec2 max(centreX + 100.0f * unit, top + 62.0f * unit);
    list.AddRectFilled(min, max, rgba(10, 14, 26, 215), 10.0f * unit);
    list.AddRectFilled(ImVec2(min.x, max.y - 5.0f * unit), ImVec2(centreX, max.y), rgba(40, 110, 230), 0.0f);
    list.AddRectFilled(ImVec2(centreX, max.y - 5.0f * unit), ImVec2(max.x, max.y), rgba(255, 128, 40), 0.0f);
    char text[24];
    clockText(text, state.phase == MatchPhase::Countdown ? 0 : state.clockSeconds);
    centredText(list, fonts.clock, fonts.clock->FontSize * unit, ImVec2(centreX, (min.y + max.y) / 2.0f - 2.0f * unit),
                rgba(255, 255, 255), text);
}

// Big words in the free middle of the screen: the main menu, the countdown, the end.
void drawBanner(ImDrawList& list, float width, float height, const GameViewState& state, const GameViewFonts& fonts,
                float unit) {
    const ImVec2 centre(width - 370.0f * unit, height * 0.30f);
    if (state.phase == MatchPhase::Countdown && fonts.countdown != nullptr) {
        char digit[4];
        std::snprintf(digit, sizeof digit, "%d", std::clamp(state.countdown, 1, 3));
        list.AddCircleFilled(centre, 110.0f * unit, rgba(10, 14, 26, 150), 48);
        centredText(list, fonts.countdown, fonts.countdown->FontSize * unit, centre, rgba(255, 236, 140), digit);
        return;
    }
    const char* words = state.phase == MatchPhase::MainMenu ? "MAIN MENU" : state.phase == MatchPhase::Over ? "MATCH OVER" : nullptr;
    if (words == nullptr || fonts.banner == nullptr) return;
    const float size = fonts.banner->FontSize * unit;
    const ImVec2 extent = fonts.banner->CalcTextSizeA(size, 1e9f, 0.0f, words);
    list.AddRectFilled(ImVec2(centre.x - extent.x / 2.0f - 40.0f * unit, centre.y - extent.y / 2.0f - 20.0f * unit),
                       ImVec2(centre.x + extent.x / 2.0f + 40.0f * unit, centre.y + extent.y / 2.0f + 20.0f * unit),
                       rgba(10, 14, 26, 200), 12.0f * unit);
    centredText(list, fonts.banner, size, centre, rgba(255, 255, 255), words);
}

// The boost gauge at the right edge: a ring that fills with the tank, the amount in it.
void drawGauge(ImDrawList& list, float width, float height, const GameViewState& state, const GameViewFonts& fonts,
               float unit) {
    const ImVec2 centre(width - 130.0f * unit, height - 320.0f * unit);
    const float radius = 80.0f * unit;
    const float ring = 14.0f * unit;
    list.AddCircleFilled(centre, radius + ring * 0.5f + 6.0f * unit, rgba(10, 14, 26, 245), 48);
    // The ring opens at the bottom: from 135 degrees clockwise round to 405.
    const float start = 0.75f * kPi;
    const float sweep = 1.5f * kPi;
    list.PathArcTo(centre, radius, start, start + sweep, 40);
    list.PathStroke(rgba(60, 66, 84), ImDrawFlags_None, ring);
    const float fraction = std::clamp(state.tank, 0.0f, 100.0f) / 100.0f;
    if (fraction > 0.0f) {
        const int segments = std::max(2, static_cast<int>(std::ceil(40.0f * fraction)));
        list.PathArcTo(centre, radius, start, start + sweep * fraction, segments);
        list.PathStroke(state.boosting ? rgba(255, 214, 70) : rgba(255, 150, 30), ImDrawFlags_None, ring);
    }
    char amount[8];
    std::snprintf(amount, sizeof amount, "%d", static_cast<int>(std::floor(std::clamp(state.tank, 0.0f, 100.0f))));
    if (fonts.clock != nullptr) {
        centredText(list, fonts.clock, fonts.clock->FontSize * unit, ImVec2(centre.x, centre.y - 6.0f * unit),
                    rgba(255, 255, 255), amount);
    }
    if (fonts.label != nullptr) {
        centredText(list, fonts.label, fonts.label->FontSize * unit, ImVec2(centre.x, centre.y + radius * 0.72f),
                    rgba(200, 206, 220), "BOOST");
    }
}

}  // namespace

GameViewFonts addGameViewFonts(ImFontAtlas& atlas) {
    // Each size holds only the characters it shows (capitals, digits, signs),
    // to keep the atlas small and quick to build.
    static const ImWchar kCapitals[] = {0x20, 0x5A, 0};
    static const ImWchar kClock[] = {0x20, 0x20, 0x30, 0x3A, 0};
    static const ImWchar kDigits[] = {0x30, 0x39, 0};
    GameViewFonts fonts;
    fonts.label = addHeadingFont(atlas, 22.0f, kCapitals);
    fonts.clock = addHeadingFont(atlas, 44.0f, kClock);
    fonts.banner = addHeadingFont(atlas, 64.0f, kCapitals);
    fonts.countdown = addHeadingFont(atlas, 150.0f, kDigits);
    return fonts;
}

GameViewState gameViewStateOf(const Velmora::Host::SimulatedGame& game, std::int64_t now) {
    GameViewState state;
    state.mode = game.mode;
    state.phase = game.phaseAt(now);
    constexpr std::int64_t second = Velmora::kTicksPerSecond;
    switch (state.phase) {
        case MatchPhase::Countdown: {
            const std::int64_t elapsed = std::max<std::int64_t>(0, now - game.phaseSinceTicks);
            state.countdown = static_cast<int>(std::clamp<std::int64_t>(3 - elapsed / second, 1, 3));
            break;
        }
        case MatchPhase::Playing: state.clockSeconds = std::max<std::int64_t>(0, now - game.playSinceTicks) / second; break;
        case MatchPhase::Over:
            state.clockSeconds = std::max<std::int64_t>(0, game.phaseSinceTicks - game.playSinceTicks) / second;
            break;
        case MatchPhase::None:
        case MatchPhase::MainMenu: break;
    }
    state.carPresent = game.carPresent();
    state.gaugeShown = game.carPresent() && game.boostComponentPresent() && state.phase != MatchPhase::MainMenu;
    state.tank = game.boost().boostAmount;
    state.boosting = game.boost().boosting;
    const std::int64_t sincePad = now - game.padTakenTicks;
    if (game.padTaken && sincePad >= 0 && sincePad < kPadFlashTicks) {
        state.padFlash = 1.0f - static_cast<float>(sincePad) / static_cast<float>(kPadFlashTicks);
        state.padAmount = game.padTakenAmount;
        state.padByLocalCar = game.padTakenByLocalCar;
    }
    return state;
}

void drawGameViewBackdrop(ImDrawList& list, float width, float height) {
    const float unit = height / 1080.0f;
    const Camera camera = cameraFor(width, height);
    drawSky(list, width, camera.horizonY, unit);
    // The arena's floor around the pitch.
    list.AddRectFilledMultiColor(ImVec2(0, camera.horizonY), ImVec2(width, height), rgba(22, 30, 40), rgba(22, 30, 40),
                                 rgba(30, 44, 48), rgba(30, 44, 48));
    drawStands(list, camera, width, unit);
    drawPitch(list, camera, unit);
    drawFarGoal(list, camera, unit);
    drawBall(list, camera, unit);
    drawCar(list, camera, kOtherCarX, kOtherCarZ, rgba(255, 128, 40));
}

void drawGameViewState(ImDrawList& list, float width, float height, const GameViewState& state,
                       const GameViewFonts& fonts) {
    const float unit = height / 1080.0f;
    const Camera camera = cameraFor(width, height);
    // Out of a match the arena is only the menu's background.
    if (state.phase == MatchPhase::MainMenu) {
        list.AddRectFilled(ImVec2(0, 0), ImVec2(width, height), rgba(4, 6, 14, 150));
    }
    if (state.padFlash > 0.0f) {
        drawPadFlash(list, camera, state, fonts, unit);
    }
    if (state.carPresent) {
        if (state.boosting) drawFlameGlow(list, camera, kLocalCarX, kLocalCarZ);
        drawCar(list, camera, kLocalCarX, kLocalCarZ, rgba(40, 110, 230));
        if (state.boosting) drawFlame(list, camera, kLocalCarX, kLocalCarZ);
    }
    drawTopBar(list, width, state, fonts, unit);
    drawBanner(list, width, height, state, fonts, unit);
    if (state.gaugeShown) {
        drawGauge(list, width, height, state, fonts, unit);
    }
}
