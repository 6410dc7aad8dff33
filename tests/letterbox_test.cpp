// The screen in a window of any size: scaled to fit, centred, and the pointer mapped back onto it.
#include "sim/render/letterbox.h"

#include <gtest/gtest.h>

#include "sim/live/live_layout.h"

using namespace Velmora::Sim;

namespace {

TEST(Letterbox, FitsTheScreenCentredAndMapsBothWays) {
    // Scale is the smaller of width/1920 and height/1080, and the spare room is split evenly. 2000
    // x 540 gives 0.5, a 960-wide picture and offsetX (2000 - 960) / 2 = 520. 960 x 1000 gives
    // offsetY (1000 - 540) / 2 = 230.
    const struct {
        const char* name;
        int areaWidth;
        int areaHeight;
        Letterbox expected;
    } cases[] = {
        {"the screen's own size", 1920, 1080, {1.0f, 0.0f, 0.0f}},
        {"the same shape, smaller", 1280, 720, {2.0f / 3.0f, 0.0f, 0.0f}},
        {"wider: bars left and right", 2000, 540, {0.5f, 520.0f, 0.0f}},
        {"taller: bars above and below", 960, 1000, {0.5f, 0.0f, 230.0f}},
        {"nothing to show in: as it is", 0, 720, {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const Letterbox fit = letterboxOf(1920, 1080, c.areaWidth, c.areaHeight);
        EXPECT_FLOAT_EQ(fit.scale, c.expected.scale) << c.name;
        EXPECT_FLOAT_EQ(fit.offsetX, c.expected.offsetX) << c.name;
        EXPECT_FLOAT_EQ(fit.offsetY, c.expected.offsetY) << c.name;
        // The screen's corners land on the window's and come back.
        for (const float x : {0.0f, 1300.0f, 1920.0f}) {
            // The window and screen mappings undo each other within 1e-3 in every case, the
            // zero-sized area included.
            EXPECT_NEAR(fit.screenX(fit.windowX(x)), x, 1e-3f) << c.name;
        }
        EXPECT_NEAR(fit.screenY(fit.windowY(900.0f)), 900.0f, 1e-3f) << c.name;
    }
}

TEST(Letterbox, TheLiveWindowKeepsItsStripsUnderTheScreen) {
    const Letterbox withHelp = liveLetterbox(1280, 720, true);
    // With the help strip, the screen's bottom edge sits two strip heights above the window's
    // bottom; without it, one. So the screen shrinks more with help.
    EXPECT_FLOAT_EQ(withHelp.windowY(1080.0f), 720.0f - 2.0f * static_cast<float>(liveStripSize(1280).strip));
    EXPECT_FLOAT_EQ(withHelp.windowX(960.0f), 640.0f);  // centred
    const Letterbox withoutHelp = liveLetterbox(1280, 720, false);
    EXPECT_FLOAT_EQ(withoutHelp.windowY(1080.0f), 720.0f - static_cast<float>(liveStripSize(1280).strip));
    EXPECT_GT(withoutHelp.scale, withHelp.scale);
}

}  // namespace
