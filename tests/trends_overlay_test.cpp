// Quellix Trends' overlay as the built library draws it through the host's
// canvas: off until switched on, drawn only while a tracked match runs, in the
// Quellix overlay's style at the place its settings give.
#include <string>
#include <vector>

#include "support/trends_page_fixture.h"

namespace {

using Call = Velmora::Host::CanvasCall;

struct Drawn {
    float x;
    float y;
    std::string text;
};

class TrendsOverlayTest : public TrendsPageFixture {
protected:
    void SetUp() override {
        loadWith(std::nullopt);
        host.game.mode = Velmora::Host::GameMode::Online;
    }

    // A match so far: 100 used in its first second, then a second on empty.
    void playTwoSeconds() {
        matchStart();
        inputAfter(0.0, 100.0f);
        inputAfter(1.0, 0.0f);
        inputAfter(1.0, 0.0f);
    }

    const std::vector<Call>& renderFrame() {
        host.renderFrame();
        return host.canvas.calls();
    }

    // The texts of one frame, checking that each is drawn as Quellix draws its
    // lines: opaque yellow, scale 2, a drop shadow.
    std::vector<Drawn> drawn() {
        std::vector<Drawn> lines;
        for (const Call& call : renderFrame()) {
            if (call.kind != Call::Kind::DrawString) continue;
            EXPECT_EQ(call.color.R, 255.0f);
            EXPECT_EQ(call.color.G, 255.0f);
            EXPECT_EQ(call.color.B, 0.0f);
            EXPECT_EQ(call.color.A, 255.0f);
            EXPECT_EQ(call.xScale, 2.0f);
            EXPECT_EQ(call.yScale, 2.0f);
            EXPECT_TRUE(call.dropShadow);
            EXPECT_FALSE(call.wrap);
            lines.push_back({call.position.X, call.position.Y, call.text});
        }
        return lines;
    }
};

bool operator==(const Drawn& a, const Drawn& b) {
    return a.x == b.x && a.y == b.y && a.text == b.text;
}

void PrintTo(const Drawn& d, std::ostream* out) {
    *out << "(" << d.x << ", " << d.y << ") \"" << d.text << "\"";
}

TEST_F(TrendsOverlayTest, OffByDefault) {
    playTwoSeconds();
    EXPECT_TRUE(renderFrame().empty());
}

TEST_F(TrendsOverlayTest, TwoLinesOfTheMatchInProgressWhereTheSettingsPlaceThem) {
    set("trends_overlay_enable", "1");
    playTwoSeconds();
    const std::vector<Call>& calls = renderFrame();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, Call::Kind::SetColor);
    EXPECT_EQ(calls[1].kind, Call::Kind::SetPosition);
    EXPECT_EQ(drawn(), (std::vector<Drawn>{{1300.0f, 700.0f, "Boost Per Minute: 3000.0"},
                                          {1300.0f, 750.0f, "Time On Empty: 50.0%"}}));

    set("trends_overlay_x", "40");
    set("trends_overlay_y", "60.5");
    EXPECT_EQ(drawn(), (std::vector<Drawn>{{40.0f, 60.5f, "Boost Per Minute: 3000.0"},
                                          {40.0f, 110.5f, "Time On Empty: 50.0%"}}));
}

TEST_F(TrendsOverlayTest, OnlyWhileATrackedMatchRuns) {
    set("trends_overlay_enable", "1");
    EXPECT_TRUE(renderFrame().empty()) << "before any match";
    matchStart();
    EXPECT_EQ(drawn(), (std::vector<Drawn>{{1300.0f, 700.0f, "Boost Per Minute: 0.0"},
                                          {1300.0f, 750.0f, "Time On Empty: 0.0%"}}));
    host.game.mode = Velmora::Host::GameMode::Freeplay;
    EXPECT_EQ(drawn().size(), 2u);
    host.game.mode = Velmora::Host::GameMode::Offline;
    EXPECT_TRUE(renderFrame().empty()) << "offline";
    host.game.mode = Velmora::Host::GameMode::Online;
    matchEnd();
    EXPECT_TRUE(renderFrame().empty()) << "after the match";
}

// The setting outlives the plug-in: a load finds it as the last one left it.
TEST_F(TrendsOverlayTest, ALaterLoadKeepsTheSettings) {
    set("trends_overlay_enable", "1");
    set("trends_overlay_y", "500");
    loader.unload();
    ASSERT_EQ(loader.load(builtTrendsPluginPath()), "");
    matchStart();
    EXPECT_EQ(drawn(), (std::vector<Drawn>{{1300.0f, 500.0f, "Boost Per Minute: 0.0"},
                                          {1300.0f, 550.0f, "Time On Empty: 0.0%"}}));
}

}  // namespace
