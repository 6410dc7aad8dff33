/*
 * Checks the overlay's canvas output for one frame as it depends on three switch settings, the
 * game mode and the overlayXPosition, overlayYPosition and overlayScale settings. Expected calls
 * are listed as a colour change followed by position-and-text pairs, and each frame's calls are
 * compared one by one, with every call carrying the same yellow colour. The lines sit at the Y
 * setting plus 0, 25, 50 and 75 times the scale, so with the defaults of 900 and 2 they land at
 * 900, 950, 1000 and 1050. Other tests cover number formatting, float arithmetic for the offsets,
 * settings changed between frames, a missing scale setting and a measured boost burst.
 */
#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "sim/platform/wall_clock.h"

namespace quellix_test {
namespace {

using Velmora::Host::CanvasCall;
using Velmora::Host::GameMode;

// What one canvas call should be: a colour change, or a line of text at a point.
struct Expected {
    CanvasCall::Kind kind;
    // x and y stay 0 for a colour change, whose position the comparison skips.
    float x = 0.0f;
    float y = 0.0f;
    std::string text;
    float scale = 0.0f;
};

// Only the kind is set: the colour itself is checked on every call as 255, 255, 0, 255.
Expected yellow() {
    Expected call;
    call.kind = CanvasCall::Kind::SetColor;
    return call;
}

// A line is two calls: the position, then the text.
void line(std::vector<Expected>& calls, float x, float y, std::string text, float scale) {
    Expected position;
    position.kind = CanvasCall::Kind::SetPosition;
    position.x = x;
    position.y = y;
    calls.push_back(position);
    // The text call reuses the position's x and y because the comparison checks the position on
    // text calls as well.
    Expected drawn = position;
    drawn.kind = CanvasCall::Kind::DrawString;
    drawn.text = std::move(text);
    drawn.scale = scale;
    calls.push_back(drawn);
}

// The three switches, the game mode, the scale as the setting's text, and the calls one frame
// should make.
struct OverlayCase {
    const char* name;
    bool render;
    bool boostLines;
    bool padLines;
    GameMode mode;
    const char* scale;
    std::vector<Expected> calls;
};

std::vector<OverlayCase> overlayCases() {
    std::vector<OverlayCase> cases;
    cases.push_back({"master switch off draws nothing at all", false, true, true, GameMode::Online, "2", {}});
    cases.push_back({"only the master switch sets the colour and stops", true, false, false, GameMode::Online, "2",
                     {yellow()}});

    // With the boost lines off, the pad lines still take the third and fourth slots: 900 + 2 × 50
    // = 1000 and 900 + 2 × 75 = 1050.
    OverlayCase pads{"pad lines keep their own slots", true, false, true, GameMode::Online, "2", {yellow()}};
    line(pads.calls, 1300, 1000, "Total Big Pads: 0", 2);
    line(pads.calls, 1300, 1050, "Total Small Pads: 0", 2);
    cases.push_back(pads);

    OverlayCase all{"all four lines 25 scaled units apart", true, true, true, GameMode::Online, "2", {yellow()}};
    line(all.calls, 1300, 900, "Boost Used: 0.000000", 2);
    line(all.calls, 1300, 950, "Total Boost Used: 0.000000", 2);
    line(all.calls, 1300, 1000, "Total Big Pads: 0", 2);
    line(all.calls, 1300, 1050, "Total Small Pads: 0", 2);
    cases.push_back(all);

    // Every offset is a multiple of the scale, so scale 0 puts all four lines at Y 900.
    OverlayCase flat{"scale 0 stacks every line at the first point", true, true, true, GameMode::Online, "0",
                     {yellow()}};
    line(flat.calls, 1300, 900, "Boost Used: 0.000000", 0);
    line(flat.calls, 1300, 900, "Total Boost Used: 0.000000", 0);
    line(flat.calls, 1300, 900, "Total Big Pads: 0", 0);
    line(flat.calls, 1300, 900, "Total Small Pads: 0", 0);
    cases.push_back(flat);

    // Outside Online only the colour call is made.
    cases.push_back({"freeplay draws no line", true, true, true, GameMode::Freeplay, "2", {yellow()}});
    cases.push_back({"offline draws no line", true, true, true, GameMode::Offline, "2", {yellow()}});
    return cases;
}

class OverlayTest : public UiFixture {
protected:
    void switches(bool render, bool boostLines, bool padLines) {
        set("render_Enable", render ? "1" : "0");
        set("boostStats_Enable", boostLines ? "1" : "0");
        set("padStats_Enable", padLines ? "1" : "0");
    }

    // One rendered frame's canvas calls.
    std::vector<CanvasCall> drawn() {
        host.renderFrame();
        return host.canvas.calls();
    }

    // Keeps only the text of DrawString calls, in drawing order.
    std::vector<std::string> texts() {
        std::vector<std::string> lines;
        for (const CanvasCall& call : drawn()) {
            if (call.kind == CanvasCall::Kind::DrawString) lines.push_back(call.text);
        }
        return lines;
    }
};

// One fixture serves every case, and each case overwrites all the settings it depends on; the
// trace names the case in any failure.
TEST_F(OverlayTest, DrawsTheLinesEachCaseCallsFor) {
    for (const OverlayCase& c : overlayCases()) {
        SCOPED_TRACE(c.name);
        switches(c.render, c.boostLines, c.padLines);
        host.game.mode = c.mode;
        set("overlayScale", c.scale);

        const std::vector<CanvasCall> calls = drawn();
        // Asserting the count first keeps the indexed comparison inside both vectors.
        ASSERT_EQ(calls.size(), c.calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            const CanvasCall& call = calls[i];
            const Expected& want = c.calls[i];
            EXPECT_EQ(call.kind, want.kind);
            EXPECT_EQ(call.color.R, 255.0f);
            EXPECT_EQ(call.color.G, 255.0f);
            EXPECT_EQ(call.color.B, 0.0f);
            EXPECT_EQ(call.color.A, 255.0f);
            // A colour change has no position or text to compare.
            if (want.kind == CanvasCall::Kind::SetColor) continue;
            EXPECT_EQ(call.position.X, want.x);
            EXPECT_EQ(call.position.Y, want.y);
            if (want.kind == CanvasCall::Kind::DrawString) {
                EXPECT_EQ(call.text, want.text);
                EXPECT_EQ(call.xScale, want.scale);
                EXPECT_EQ(call.yScale, want.scale);
                EXPECT_TRUE(call.dropShadow);
                EXPECT_FALSE(call.wrap);
            }
        }
    }
}

// Doubles print with six decimals and pad counts as plain integers, a negative count included.
TEST_F(OverlayTest, ShowsTheGameInProgressInSixDecimalsAndPlainIntegers) {
    switches(true, true, true);
    host.game.mode = GameMode::Online;
    plugin->lastBurstBoostUsed = 12.5;
    plugin->currentGame.boostUsed = 1234567.125;
    plugin->currentGame.bigPads = 7;
    plugin->currentGame.smallPads = -3;
    EXPECT_EQ(texts(), (std::vector<std::string>{"Boost Used: 12.500000", "Total Boost Used: 1234567.125000",
                                                 "Total Big Pads: 7", "Total Small Pads: -3"}));

    // The longest number a double can print still comes out whole.
    plugin->currentGame.boostUsed = 1e300;
    // The second text line is the total.
    const std::string total = texts()[1];
    // rfind at position 0 returning 0 is a starts-with test; the digits show the value printed in
    // full rather than in exponent form.
    EXPECT_EQ(total.rfind("Total Boost Used: 1000000000000000052504760255204420248704468581", 0), 0u) << total;
    EXPECT_EQ(total.substr(total.size() - 7), ".000000");
}

// The expected Y values are computed in float, so they match the overlay only if it also works in
// single precision: 0.1 + 0.3 × 25 and so on.
TEST_F(OverlayTest, OffsetsAreWorkedOutInSinglePrecision) {
    switches(true, true, true);
    host.game.mode = GameMode::Online;
    set("overlayYPosition", "0.1");
    set("overlayScale", "0.3");
    const float y = 0.1f;
    const float s = 0.3f;
    const std::vector<CanvasCall> calls = drawn();
    // Colour, then four position-and-text pairs; indices 3, 5 and 7 are the positions of the
    // second to fourth lines.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[3].position.Y, y + s * 25.0f);
    EXPECT_EQ(calls[5].position.Y, y + s * 50.0f);
    EXPECT_EQ(calls[7].position.Y, y + s * 75.0f);
}

// The first frame uses the defaults; the second must reflect the moved settings without any other
// step.
TEST_F(OverlayTest, PicksUpMovedSettingsOnTheNextFrame) {
    switches(true, false, true);
    host.game.mode = GameMode::Online;
    drawn();
    set("overlayXPosition", "10");
    set("overlayYPosition", "20");
    set("overlayScale", "1");
    const std::vector<CanvasCall> calls = drawn();
    // Boost lines off leaves the colour and two pad pairs: Y 20 + 1 × 50 = 70 and 20 + 1 × 75 =
    // 95, and the text call at index 4 has scale 1.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].position.X, 10.0f);
    EXPECT_EQ(calls[1].position.Y, 70.0f);
    EXPECT_EQ(calls[3].position.Y, 95.0f);
    EXPECT_EQ(calls[4].xScale, 1.0f);
}

TEST_F(OverlayTest, AMissingPlacementSettingStopsBeforeAnyLine) {
    // A host that knows only the switches: the plug-in registered nothing else.
    Velmora::Host::HostState bare;
    // A bare host whose settings hold only what this test registers.
    auto settings = bare.cvarManagerFor(bare.newOwner());
    Quellix overlay;
    overlay.cvarManagerPtr = settings;
    overlay.gameWrapperPtr = bare.gameWrapperFor(settings->owner());
    bare.game.mode = GameMode::Online;
    // The switch flags are set on the object directly, since no switch setting is registered here.
    overlay.renderEnabled = overlay.boostStatsEnabled = overlay.padStatsEnabled = true;
    settings->registerCvar("overlayXPosition", "1300");
    settings->registerCvar("overlayYPosition", "900");

    Velmora::Host::Canvas canvas;
    overlay.renderOverlay(CanvasWrapper(&canvas));
    // With X and Y present but no scale, the colour is set and no line follows.
    ASSERT_EQ(canvas.calls().size(), 1u);
    EXPECT_EQ(canvas.calls()[0].kind, CanvasCall::Kind::SetColor);

    // Once the scale is registered the same object draws all four lines.
    settings->registerCvar("overlayScale", "2");
    canvas.clear();
    overlay.renderOverlay(CanvasWrapper(&canvas));
    EXPECT_EQ(canvas.calls().size(), 9u);
}

TEST_F(OverlayTest, ShowsAMeasuredBurstAndTheGrownTotal) {
    // A virtual clock makes the half-second burst exact.
    Velmora::Sim::WallClock::useVirtual(17'672'256'000'000'000);
    // Pad lines off, so only the two boost lines are drawn.
    switches(true, true, false);
    host.game.mode = GameMode::Online;
    host.game.boost().canActivate = true;
    host.game.boost().consumptionRate = 1.0f;
    host.game.boost().boostAmount = 80.0f;
    plugin->currentGame.boostUsed = 10.0;
    const std::string activation = "Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged";

    host.events.fire(activation);
    host.events.fire(activation);  // the burst starts
    Velmora::Sim::WallClock::advanceVirtual(Velmora::kTicksPerSecond / 2);
    host.events.fire(activation);
    host.events.fire(activation);  // and ends half a second later
    // Puts the real clock back so later tests do not run on the virtual one.
    Velmora::Sim::WallClock::useSystem();

    // The measured burst reads 50, and the total becomes the earlier 10 plus 50.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Boost Used: 50.000000", "Total Boost Used: 60.000000"}));
}

}  // namespace
}  // namespace quellix_test
