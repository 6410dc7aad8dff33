/*
 * Checks the game view in two layers. gameViewStateOf turns a SimulatedGame and a wall-clock tick
 * into the phase, countdown, match clock, pad flash and gauge, and is called directly with chosen
 * times. Scenarios run through playScenario take screenshots, which are loaded as 1920 by 1080
 * pictures and judged in two ways: by counting pixels of a colour class inside fixed boxes, or by
 * comparing two pictures over a box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_runner.h"
#include "sim/render/game_view.h"
#include "support/png_picture.h"
#include "velmora/host.h"

namespace quellix_test {
namespace {

using Velmora::kTicksPerSecond;
using Velmora::Host::GameMode;
using Velmora::Host::MatchPhase;

// ------------------------------------------------ the state, from the game

constexpr std::int64_t kStart = 17'672'256'000'000'000;  // any wall-clock time

// Converts seconds after kStart to a tick, truncated toward zero by the cast. A negative argument
// gives a tick before kStart, which the clock-set-back case uses.
std::int64_t at(double seconds) {
    return kStart + static_cast<std::int64_t>(seconds * static_cast<double>(kTicksPerSecond));
}

// The countdown shows 3 for the first second, 2 from 1 s and 1 from 2 s, and play starts at 3 s.
// The clock counts whole seconds of play, so 68.9 s gives 65.9 s of play and shows 65. An Over
// raised at 70 s freezes the clock at 67.
TEST(GameViewState, PhaseCountdownAndClockFollowTheWallClock) {
    struct Case {
        const char* what;
        MatchPhase raised;  // raised at kStart; Over is raised at 70 s after a countdown at kStart
        double now;         // seconds after kStart
        MatchPhase shown;
        int countdown;
        std::int64_t clock;
    };
    const Case cases[] = {
        {"nothing raised yet", MatchPhase::None, 5.0, MatchPhase::None, 3, 0},
        {"main menu", MatchPhase::MainMenu, 5.0, MatchPhase::MainMenu, 3, 0},
        {"countdown begins at 3", MatchPhase::Countdown, 0.0, MatchPhase::Countdown, 3, 0},
        {"still 3 just before a second", MatchPhase::Countdown, 0.999, MatchPhase::Countdown, 3, 0},
        {"2 after a second", MatchPhase::Countdown, 1.0, MatchPhase::Countdown, 2, 0},
        {"1 in the last second", MatchPhase::Countdown, 2.5, MatchPhase::Countdown, 1, 0},
        {"play begins 3 s after the countdown", MatchPhase::Countdown, 3.0, MatchPhase::Playing, 3, 0},
        {"the clock counts whole seconds of play", MatchPhase::Countdown, 68.9, MatchPhase::Playing, 3, 65},
        {"a clock set back shows the countdown's start", MatchPhase::Countdown, -50.0, MatchPhase::Countdown, 3, 0},
        {"the end keeps the clock where the match ended", MatchPhase::Over, 500.0, MatchPhase::Over, 3, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Velmora::Host::SimulatedGame game;
        // Over alone has no start of play, so a countdown at kStart comes first and the end is
        // raised at 70 s.
        if (c.raised == MatchPhase::Over) {
            game.beginPhase(MatchPhase::Countdown, kStart);
            game.beginPhase(MatchPhase::Over, at(70.0));
        } else if (c.raised != MatchPhase::None) {
            game.beginPhase(c.raised, kStart);
        }
        // The view takes the time from its argument, not from the game, so one game can be viewed
        // at any moment asked for.
        const GameViewState state = gameViewStateOf(game, at(c.now));
        EXPECT_EQ(state.phase, c.shown);
        if (c.shown == MatchPhase::Countdown) {
            EXPECT_EQ(state.countdown, c.countdown);
        }
        EXPECT_EQ(state.clockSeconds, c.clock);
    }
}

// The flash falls linearly from 1 to 0 over the second after the pad is taken, so 0.25 s gives
// 0.75. At 1 s, long after, and at a time before the pad it is 0.
TEST(GameViewState, ThePadTakenLastGlowsForASecond) {
    const struct {
        double now;  // seconds after the pad was taken
        float flash;
    } cases[] = {{0.0, 1.0f}, {0.25, 0.75f}, {0.999, 0.001f}, {1.0, 0.0f}, {30.0, 0.0f}, {-1.0, 0.0f}};
    Velmora::Host::SimulatedGame game;
    EXPECT_EQ(gameViewStateOf(game, kStart).padFlash, 0.0f) << "no pad taken yet";
    game.padTaken = true;
    game.padTakenTicks = kStart;
    game.padTakenAmount = 12.0f;
    game.padTakenByLocalCar = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const GameViewState state = gameViewStateOf(game, at(c.now));
        EXPECT_NEAR(state.padFlash, c.flash, 1e-3f);
        if (state.padFlash > 0.0f) {
            EXPECT_EQ(state.padAmount, 12.0f);
            EXPECT_TRUE(state.padByLocalCar);
        }
    }
}

// The gauge shows only with a car, its boost component and a phase other than the main menu. Each
// of these is taken away alone, with the others restored first, and each hides the gauge.
TEST(GameViewState, TheGaugeGoesWithTheCarAndItsBoostComponentOutOfTheMenu) {
    Velmora::Host::SimulatedGame game;
    game.boost().boostAmount = 42.0f;
    EXPECT_TRUE(gameViewStateOf(game, kStart).gaugeShown);
    EXPECT_EQ(gameViewStateOf(game, kStart).tank, 42.0f);
    game.setBoostComponentPresent(false);
    EXPECT_FALSE(gameViewStateOf(game, kStart).gaugeShown);
    game.setBoostComponentPresent(true);
    game.setCarPresent(false);
    EXPECT_FALSE(gameViewStateOf(game, kStart).gaugeShown);
    EXPECT_FALSE(gameViewStateOf(game, kStart).carPresent);
    game.setCarPresent(true);
    game.beginPhase(MatchPhase::MainMenu, kStart);
    EXPECT_FALSE(gameViewStateOf(game, kStart).gaugeShown);
}

// ------------------------------------------------- the state, in pictures

// Colours of the view (game_view.h), with room for blending at edges.
bool isCarBlue(Rgba p) {
    return p.r < 70 && p.g > 90 && p.g < 130 && p.b > 200;
}
bool isFlame(Rgba p) {
    return p.r > 230 && p.g > 70 && p.b < 220;
}
bool isGaugeOrange(Rgba p) {
    return p.r > 240 && p.g > 130 && p.g < 170 && p.b < 60;
}
bool isGaugeYellow(Rgba p) {
    return p.r > 240 && p.g > 195 && p.g < 230 && p.b < 100;
}
bool isPureWhite(Rgba p) {
    return p.r >= 250 && p.g >= 250 && p.b >= 250;
}
bool isCountdownYellow(Rgba p) {
    return p.r > 240 && p.g > 220 && p.b > 110 && p.b < 170;
}
bool isFlash(Rgba p) {
    return p.r > 245 && p.g > 245 && p.b > 200;
}
// Each channel must be within 7 of the wanted value: 97 is near 90, but 98 is not.
bool near(Rgba p, int r, int g, int b) {
    const auto close = [](int x, int y) { return x - y < 8 && y - x < 8; };
    return close(p.r, r) && close(p.g, g) && close(p.b, b);
}

// Corners in picture pixels, passed in this order to PngPicture::count and differing.
struct Box {
    int x0;
    int y0;
    int x1;
    int y1;
};
constexpr Box kCar{956, 894, 1102, 987};
constexpr Box kFlames{995, 990, 1065, 1040};  // below the car's body: the flames alone
constexpr Box kGauge{1697, 667, 1883, 853};
constexpr Box kBanner{1300, 280, 1800, 370};
constexpr Box kCountdown{1440, 214, 1660, 434};
constexpr Box kClockFace{1455, 14, 1645, 74};

template <class Test>
int countIn(const PngPicture& picture, const Box& box, Test test) {
    return picture.count(box.x0, box.y0, box.x1, box.y1, test);
}

// play checks that every picture named is 1920 by 1080 and returns the pictures in the order they
// were named.
class GameViewPictureTest : public ::testing::Test {
protected:
    TempDir dir;

    // Plays the scenario and reads back the pictures it took, by name.
    std::vector<PngPicture> play(const std::string& scenario, const std::vector<std::string>& pictures) {
        const PlayOutcome outcome = playScenario(dir, scenario);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::vector<PngPicture> loaded;
        for (const std::string& name : pictures) {
            loaded.push_back(PngPicture::load(dir.file(name)));
            EXPECT_EQ(loaded.back().width, 1920) << name;
            EXPECT_EQ(loaded.back().height, 1080) << name;
        }
        return loaded;
    }
};

// Two states far apart: the menu before any car or online mode, and 0.5 s into online play with a
// tank of 60 boosting for 0.2 s. The car, its flames, the gauge, the banner, the mode pill at
// (1888, 38) and the clock stripe at (1500, 79) each appear in only one shot or change colour
// between them.
TEST_F(GameViewPictureTest, MainMenuWithoutACarAndAnOnlineMatchWhileBoostingShowDifferentThings) {
    const auto shots = play(R"(car absent
main-menu
screenshot menu.png
car present
mode online
match-start
countdown
wait 3.5
tank 60
boost on
wait 0.2
screenshot boosting.png
)",
                            {"menu.png", "boosting.png"});
    ASSERT_EQ(shots.size(), 2u);
    const PngPicture& menu = shots[0];
    const PngPicture& boosting = shots[1];
    ASSERT_FALSE(menu.empty());
    ASSERT_FALSE(boosting.empty());

    EXPECT_EQ(countIn(menu, kCar, isCarBlue), 0) << "no car in the menu";
    EXPECT_GT(countIn(boosting, kCar, isCarBlue), 2000) << "the car";
    EXPECT_EQ(countIn(menu, kFlames, isFlame), 0);
    EXPECT_GT(countIn(boosting, kFlames, isFlame), 300) << "flames while boosting";
    EXPECT_EQ(countIn(menu, kGauge, isGaugeYellow) + countIn(menu, kGauge, isGaugeOrange), 0) << "no gauge in the menu";
    // The gauge is yellow while boosting; otherwise its filled part is orange, as the tank test
    // shows.
    EXPECT_GT(countIn(boosting, kGauge, isGaugeYellow), 500) << "a yellow gauge while boosting";
    EXPECT_GT(countIn(menu, kBanner, isPureWhite), 500) << "MAIN MENU";
    EXPECT_EQ(countIn(boosting, kBanner, isPureWhite), 0) << "no big words during play";
    EXPECT_TRUE(near(menu.at(1888, 38), 90, 94, 106)) << "offline: a grey pill";
    EXPECT_TRUE(near(boosting.at(1888, 38), 40, 150, 80)) << "online: a green pill";
    EXPECT_FALSE(near(menu.at(1500, 79), 40, 110, 230)) << "no match clock in the menu";
    EXPECT_TRUE(near(boosting.at(1500, 79), 40, 110, 230)) << "the match clock's blue stripe";
}

TEST_F(GameViewPictureTest, TheModeShowsInItsColour) {
    const auto shots = play("mode freeplay\nscreenshot freeplay.png\nmode online\nscreenshot online.png\n",
                            {"freeplay.png", "online.png"});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(near(shots[0].at(1888, 38), 40, 110, 200));
    EXPECT_TRUE(near(shots[1].at(1888, 38), 40, 150, 80));
}

// The orange part grows in proportion to the tank: at 25 of 100, about a quarter of the full
// count, within 0.04. The ASSERT_GT on the full count keeps the ratios from resting on a few
// pixels.
TEST_F(GameViewPictureTest, TheGaugeFillsWithTheTank) {
    const auto shots = play("tank 0\nscreenshot t0.png\ntank 25\nscreenshot t25.png\ntank 50\nscreenshot t50.png\n"
                            "tank 100\nscreenshot t100.png\n",
                            {"t0.png", "t25.png", "t50.png", "t100.png"});
    ASSERT_EQ(shots.size(), 4u);
    const int full = countIn(shots[3], kGauge, isGaugeOrange);
    ASSERT_GT(full, 2000);
    EXPECT_EQ(countIn(shots[0], kGauge, isGaugeOrange), 0);
    EXPECT_NEAR(static_cast<double>(countIn(shots[1], kGauge, isGaugeOrange)) / full, 0.25, 0.04);
    EXPECT_NEAR(static_cast<double>(countIn(shots[2], kGauge, isGaugeOrange)) / full, 0.50, 0.04);
    // The amount in the middle changes with the tank.
    EXPECT_GT(shots[1].differing(shots[2], 1740, 725, 1840, 790), 50);
}

// The waits put the shots at 0.2 s, 1.2 s, 8 s and 68 s after the countdown began. With play
// starting at 3 s, the two play shots fall 5 s and 65 s into play. The match ends at 68 s, and the
// last shot is 30 s later.
TEST_F(GameViewPictureTest, TheMatchGoesFromCountdownToPlayToItsEnd) {
    const auto shots = play(R"(mode online
match-start
countdown
wait 0.2
screenshot three.png
wait 1
screenshot two.png
wait 6.8
screenshot play5.png
wait 60
screenshot play65.png
match-end
screenshot over.png
wait 30
screenshot later.png
)",
                            {"three.png", "two.png", "play5.png", "play65.png", "over.png", "later.png"});
    ASSERT_EQ(shots.size(), 6u);
    const PngPicture& three = shots[0];
    const PngPicture& two = shots[1];
    const PngPicture& play5 = shots[2];
    const PngPicture& play65 = shots[3];
    const PngPicture& over = shots[4];
    const PngPicture& later = shots[5];

    EXPECT_GT(countIn(three, kCountdown, isCountdownYellow), 500) << "the countdown's number";
    EXPECT_GT(three.differing(two, kCountdown.x0, kCountdown.y0, kCountdown.x1, kCountdown.y1), 200) << "3, then 2";
    // Both 0.2 s and 1.2 s fall before play, while the clock stays at 0.
    EXPECT_EQ(three.differing(two, kClockFace.x0, kClockFace.y0, kClockFace.x1, kClockFace.y1), 0)
        << "the clock stands at 0:00 through the countdown";
    EXPECT_EQ(countIn(play5, kCountdown, isCountdownYellow), 0) << "no countdown once play has begun";
    EXPECT_GT(play5.differing(play65, kClockFace.x0, kClockFace.y0, kClockFace.x1, kClockFace.y1), 50)
        << "the clock runs";
    EXPECT_GT(countIn(over, kBanner, isPureWhite), 500) << "MATCH OVER";
    EXPECT_EQ(over.differing(later, kClockFace.x0, kClockFace.y0, kClockFace.x1, kClockFace.y1), 0)
        << "the clock stops at the end";
    EXPECT_TRUE(near(later.at(1500, 79), 40, 110, 230)) << "the final time stays shown";
}

// Each pickup kind has its own pad, set by size and by whether the local car took it. The shot
// right after the pickup has the flash at full. Two seconds later the flash is gone, so the pad's
// box looks as it did before the pickup.
TEST_F(GameViewPictureTest, ThePadTakenLastLightsUpForASecond) {
    struct Spot {
        const char* pickup;
        Box flashing;
        Box dark;  // another pad's place
    };
    const Box localSmall{1304, 773, 1354, 823};
    const Box localBig{1678, 553, 1738, 603};
    const Box otherSmall{1458, 607, 1508, 657};
    const Box otherBig{1478, 500, 1528, 540};
    const Spot spots[] = {{"pickup small", localSmall, otherSmall},
                          {"pickup big", localBig, localSmall},
                          {"pickup small by-other", otherSmall, localSmall},
                          {"pickup big by-other", otherBig, localBig}};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.pickup);
        // Every round plays a new scenario in the same dir and reuses the three picture names.
        const auto shots = play(std::string("mode online\nmatch-start\ncountdown\nwait 4\nscreenshot before.png\n") +
                                    spot.pickup + "\nscreenshot taken.png\nwait 2\nscreenshot after.png\n",
                                {"before.png", "taken.png", "after.png"});
        ASSERT_EQ(shots.size(), 3u);
        const Box& f = spot.flashing;
        const Box& d = spot.dark;
        EXPECT_GT(countIn(shots[1], f, isFlash), 30) << "the pad lights up: " << f.x0 << "," << f.y0;
        EXPECT_EQ(countIn(shots[1], d, isFlash), 0) << "the other pads do not";
        EXPECT_EQ(countIn(shots[0], f, isFlash), 0);
        EXPECT_EQ(shots[0].differing(shots[2], f.x0, f.y0, f.x1, f.y1), 0) << "and it is over after a second";
    }
}

// The same scenario played in two different folders must give byte-identical PNGs, with boosting,
// a pad flash 0.1 s old and the boost overlay all drawn. Anything taken from real time or from the
// folder would break this. A size over 1000 bytes shows that a picture was written.
TEST_F(GameViewPictureTest, TheSameScenarioGivesTheSamePicture) {
    const std::string scenario = R"(mode online
main-menu
match-start
countdown
wait 3.3
tank 70
boost on
wait 0.6
pickup small
wait 0.1
set render_Enable 1
set boostStats_Enable 1
screenshot same.png
)";
    const PlayOutcome first = playScenario(dir, scenario);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string bytes = readFileBytes(dir.file("same.png"));
    ASSERT_GT(bytes.size(), 1000u);
    TempDir other;
    const PlayOutcome second = playScenario(other, scenario);
    ASSERT_EQ(second.status, 0) << second.err;
    // EXPECT_TRUE on == reports only that the pictures differ, not their bytes.
    EXPECT_TRUE(readFileBytes(other.file("same.png")) == bytes);
}

}  // namespace
}  // namespace quellix_test
