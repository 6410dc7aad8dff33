#include "sim/render/game_view.h"

#include <cmath>
#include <initializer_list>

#include <imgui.h>

namespace {

// The arena in world units: x across the pitch, z away from the camera, the
// camera above the near goal line looking level towards the far goal.
constexpr float kHalfWidth = 40.0f;
constexpr float kNearZ = 9.0f;
constexpr float kFarZ = 111.0f;
constexpr float kCameraHeight = 11.0f;
constexpr float kPi = 3.14159265f;

struct Camera {
    float centerX;
    float horizonY;
    float focal;

    ImVec2 project(float x, float z, float up = 0.0f) const {
        return ImVec2(centerX + focal * x / z, horizonY + focal * (kCameraHeight - up) / z);
    }
};

ImU32 rgba(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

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
    list.AddRectFilledMultiColor(ImVec2(0, standTop), ImVec2(width, standBottom),
                                 rgba(30, 34, 52), rgba(30, 34, 52), rgba(18, 20, 32), rgba(18, 20, 32));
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
    const float midZ = (kNearZ + kFarZ) / 2.0f;
    const ImVec2 outline[] = {camera.project(-kHalfWidth + 1, kNearZ + 1), camera.project(kHalfWidth - 1, kNearZ + 1),
                              camera.project(kHalfWidth - 1, kFarZ - 1), camera.project(-kHalfWidth + 1, kFarZ - 1)};
    list.AddPolyline(outline, 4, line, ImDrawFlags_Closed, thickness);
    list.AddLine(camera.project(-kHalfWidth + 1, midZ), camera.project(kHalfWidth - 1, midZ), line, thickness);

    // The centre circle, a circle on the ground.
    ImVec2 circle[64];
    for (int i = 0; i < 64; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / 64.0f;
        circle[i] = camera.project(12.0f * std::cos(angle), midZ + 12.0f * std::sin(angle));
    }
    list.AddPolyline(circle, 64, line, ImDrawFlags_Closed, thickness);

    // Goal boxes at both ends.
    for (const float end : {kNearZ + 1.0f, kFarZ - 1.0f}) {
        const float depth = end < midZ ? 10.0f : -10.0f;
        const ImVec2 box[] = {camera.project(-14.0f, end), camera.project(-14.0f, end + depth),
                              camera.project(14.0f, end + depth), camera.project(14.0f, end)};
        list.AddPolyline(box, 4, line, ImDrawFlags_None, thickness);
    }

    // Big boost pads: corners and the middle of each side, glowing orange.
    const float padSpots[][2] = {{-34, kNearZ + 12}, {34, kNearZ + 12}, {-36, midZ}, {36, midZ},
                                 {-34, kFarZ - 12},  {34, kFarZ - 12}};
    for (const auto& spot : padSpots) {
        ImVec2 pad[24];
        ImVec2 glow[24];
        for (int i = 0; i < 24; ++i) {
            const float angle = 2.0f * kPi * static_cast<float>(i) / 24.0f;
            pad[i] = camera.project(spot[0] + 1.6f * std::cos(angle), spot[1] + 1.6f * std::sin(angle));
            glow[i] = camera.project(spot[0] + 2.8f * std::cos(angle), spot[1] + 2.8f * std::sin(angle));
        }
        list.AddConvexPolyFilled(glow, 24, rgba(255, 120, 20, 70));
        list.AddConvexPolyFilled(pad, 24, rgba(255, 140, 30, 235));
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

// A filled circle lying on the ground, seen in perspective.
void groundDisc(ImDrawList& list, const Camera& camera, float x, float z, float radius, ImU32 colour) {
    ImVec2 points[32];
    for (int i = 0; i < 32; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / 32.0f;
        points[i] = camera.project(x + radius * std::cos(angle), z + radius * std::sin(angle));
    }
    list.AddConvexPolyFilled(points, 32, colour);
}

void drawBall(ImDrawList& list, const Camera& camera, float unit) {
    const float midZ = (kNearZ + kFarZ) / 2.0f;
    const ImVec2 ground = camera.project(0.0f, midZ);
    const ImVec2 centre = camera.project(0.0f, midZ, 1.9f);
    const float radius = ground.y - centre.y;
    groundDisc(list, camera, 0.4f, midZ + 0.3f, 2.0f, rgba(0, 0, 0, 90));
    list.AddCircleFilled(centre, radius, rgba(200, 205, 215), 40);
    list.AddCircleFilled(ImVec2(centre.x - radius * 0.3f, centre.y - radius * 0.3f), radius * 0.55f,
                         rgba(240, 242, 248), 32);
    list.AddCircle(centre, radius, rgba(120, 125, 140), 40, 1.5f * unit);
}

// A car seen from behind: body, cabin, wheels and two rear lights.
void drawCar(ImDrawList& list, const Camera& camera, float x, float z, ImU32 body, float unit) {
    const ImVec2 base = camera.project(x, z);
    const float s = camera.focal / z / 40.0f;  // screen pixels per car unit
    auto at = [&](float dx, float dy) { return ImVec2(base.x + dx * s, base.y - dy * s); };
    list.AddRectFilled(at(-58, 4), at(58, -4), rgba(0, 0, 0, 80), 6.0f * s);
    list.AddRectFilled(at(-52, 26), at(-30, 0), rgba(24, 24, 28), 4.0f * s);
    list.AddRectFilled(at(30, 26), at(52, 0), rgba(24, 24, 28), 4.0f * s);
    list.AddRectFilled(at(-50, 48), at(50, 14), body, 8.0f * s);
    list.AddQuadFilled(at(-34, 48), at(34, 48), at(26, 70), at(-26, 70), body);
    list.AddQuadFilled(at(-28, 50), at(28, 50), at(22, 66), at(-22, 66), rgba(150, 200, 240, 200));
    list.AddRectFilled(at(-46, 40), at(-32, 32), rgba(255, 60, 50), 2.0f * s);
    list.AddRectFilled(at(32, 40), at(46, 32), rgba(255, 60, 50), 2.0f * s);
    (void)unit;
}

}  // namespace

void drawGameView(ImDrawList& list, float width, float height) {
    const float unit = height / 1080.0f;
    // Looking a little to the left of the pitch's axis, so that the ball and the
    // far goal stand clear of the settings window in the upper left.
    const Camera camera{width * 0.64f, height * 0.40f, height * 0.74f};
    drawSky(list, width, camera.horizonY, unit);
    // The arena's floor around the pitch.
    list.AddRectFilledMultiColor(ImVec2(0, camera.horizonY), ImVec2(width, height), rgba(22, 30, 40), rgba(22, 30, 40),
                                 rgba(30, 44, 48), rgba(30, 44, 48));
    drawStands(list, camera, width, unit);
    drawPitch(list, camera, unit);
    drawFarGoal(list, camera, unit);
    drawBall(list, camera, unit);
    drawCar(list, camera, 9.0f, 34.0f, rgba(255, 128, 40), unit);
    drawCar(list, camera, -4.0f, 16.0f, rgba(40, 110, 230), unit);
}
