// The live window's status strip: the game as the person plays it, in one
// line, led by what just happened and by who has the keys.
#include "sim/live/live_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "sim/live/live_layout.h"

using namespace Velmora::Sim;
using Velmora::Host::GameMode;
using Velmora::Host::MatchPhase;

namespace {

// Ticks of the session's clock in one second, for the three-second freshness of an event below.
constexpr std::int64_t kSecond = 10'000'000;

TEST(LiveStatus, TellsModeMatchTankCarPlugInsPauseAndRecording) {
    // Builds the strip's line from a status with tank 33.3 and one plug-in. Untouched fields give
    // online and car present. The tank prints rounded, 33.3 as 33 and 54.6 as 55.
    const auto with = [](auto change) {
        LiveStatus status;
        status.tank = 33.3f;
        status.plugins = {"Quellix.so: Tracks Boost"};
        change(status);
        return liveStatusText(status).line();
    };
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"at the start", with([](LiveStatus& s) { s.view.phase = MatchPhase::MainMenu; }),
         "online   main menu   tank 33   car present   Quellix.so: Tracks Boost"},
        {"in play, boosting", with([](LiveStatus& s) {
             s.view.phase = MatchPhase::Playing;
             // 75 seconds prints as 1:15, and 300 below prints as 5:00.
             s.view.clockSeconds = 75;
             s.tank = 54.6f;
             s.boosting = true;
         }),
         "online   playing 1:15   tank 55 boosting   car present   Quellix.so: Tracks Boost"},
        {"the countdown, freeplay, no car", with([](LiveStatus& s) {
             s.mode = GameMode::Freeplay;
             s.view.phase = MatchPhase::Countdown;
             s.view.countdown = 2;
             s.carPresent = false;
         }),
         "freeplay   countdown 2   tank 33   car absent   Quellix.so: Tracks Boost"},
        {"over and lost, unloaded, paused, recording", with([](LiveStatus& s) {
             // Over and not won leads the line with LOSS. The empty plug-in list shows the
             // unloaded text with the key that loads.
             s.mode = GameMode::Offline;
             s.view.phase = MatchPhase::Over;
             s.view.clockSeconds = 300;
             s.plugins.clear();
             s.paused = true;
             s.recording = true;
         }),
         "LOSS   offline   match over 5:00   tank 33   car present   plug-ins unloaded (U loads)   PAUSED (P)   recording"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// The notice: who has the keys, the last event while it is fresh (three
// seconds of the session's clock), the result while the match is over.
TEST(LiveStatus, LeadsWithTheKeysTheFreshEventAndTheResult) {
    // Events are stamped at 1000 s so that a later of -kSecond still gives a positive time. An
    // event 3 s minus one tick old shows; one exactly 3 s old, or from the future, does not.
    const std::int64_t at = 1000 * kSecond;
    // Returns only the notice: the key holder's words first, then a fresh event, then WIN or LOSS
    // only in the Over phase.
    const auto notice = [&](KeyHolder keys, const char* event, std::int64_t later, MatchPhase phase, bool won) {
        LiveStatus status;
        status.keys = keys;
        status.event = LiveEvent{event, at};
        status.now = at + later;
        status.view.phase = phase;
        status.won = won;
        return liveStatusText(status).notice;
    };
    const struct {
        const char* name;
        std::string notice;
        std::string expected;
    } cases[] = {
        {"an event just now", notice(KeyHolder::Game, "small pad +12", 0, MatchPhase::Playing, false), "small pad +12"},
        {"still shown", notice(KeyHolder::Game, "small pad +12", 3 * kSecond - 1, MatchPhase::Playing, false),
         "small pad +12"},
        {"gone after three seconds", notice(KeyHolder::Game, "small pad +12", 3 * kSecond, MatchPhase::Playing, false),
         ""},
        {"an event from a clock set back is not fresh",
         notice(KeyHolder::Game, "tank empty", -kSecond, MatchPhase::Playing, false), ""},
        {"none yet", notice(KeyHolder::Game, "", 0, MatchPhase::MainMenu, false), ""},
        {"the page has the keys", notice(KeyHolder::Page, "", 0, MatchPhase::MainMenu, false), "keys go to the page"},
        {"the console has the keys", notice(KeyHolder::Console, "big pad +100", 0, MatchPhase::Playing, false),
         "keys go to the console   big pad +100"},
        {"won, the save told", notice(KeyHolder::Game, "stats saved", kSecond, MatchPhase::Over, true),
         "stats saved   WIN"},
        {"won, long after", notice(KeyHolder::Game, "stats saved", 60 * kSecond, MatchPhase::Over, true), "WIN"},
        {"the win event is not told twice", notice(KeyHolder::Game, "WIN", 0, MatchPhase::Over, true), "WIN"},
        {"lost", notice(KeyHolder::Game, "", 0, MatchPhase::Over, false), "LOSS"},
        {"a win in play is no result yet", notice(KeyHolder::Game, "", 0, MatchPhase::Playing, true), ""},
    };
    // A WIN event in the Over phase is not repeated beside the result, and a win while still
    // Playing gives no result.
    for (const auto& c : cases) EXPECT_EQ(c.notice, c.expected) << c.name;
}

TEST(LiveStatus, NamesPlugInsByTheirFileAndTellsOfTheSave) {
    // The path's file name is kept. The plug-in's own name follows after a colon unless it is
    // empty or the same as that file name.
    EXPECT_EQ(livePluginText("/opt/x/Quellix.so", "Tracks Boost"), "Quellix.so: Tracks Boost");
    EXPECT_EQ(livePluginText("/opt/x/Other.so", "Other.so"), "Other.so");  // no name of its own
    EXPECT_EQ(livePluginText("/opt/x/Other.so", ""), "Other.so");
    // Only console lines the strip knows become events: the save line maps to 'stats saved', a
    // boost line to nothing.
    EXPECT_EQ(liveEventOfConsoleLine("Game Stats Saved"), "stats saved");
    EXPECT_EQ(liveEventOfConsoleLine("Boosting....."), "");
}

// The strips' text grows with the window and never drops under 18 pixels.
TEST(LiveStrips, TextGrowsWithTheWindowAndStaysLegible) {
    // Text holds at 18 pixels up to 1280 wide and grows past that. At every width the strip is
    // taller than its text.
    EXPECT_EQ(liveStripSize(320).text, 18);
    EXPECT_EQ(liveStripSize(1280).text, 18);
    EXPECT_GT(liveStripSize(1920).text, liveStripSize(1280).text);
    EXPECT_GT(liveStripSize(3840).text, liveStripSize(1920).text);
    for (const int width : {320, 1280, 1920, 7680}) EXPECT_GT(liveStripSize(width).strip, liveStripSize(width).text);
}

// The window at the start: the screen at scale 1 with both strips where the
// display's usable area has room, else the largest that fits, the screen
// whole and undistorted above the strips.
TEST(LiveStrips, TheLiveWindowStartsAsLargeAsTheDisplayAllows) {
    // strips is the height of both strips at 1920 wide. A display with room for 1080 plus that
    // gets the screen at scale 1, as does one of exactly that size.
    const int strips = 2 * liveStripSize(1920).strip;
    EXPECT_EQ(liveDefaultSize(2560, 1400), std::make_pair(1920, 1080 + strips));
    EXPECT_EQ(liveDefaultSize(1920, 1080 + strips), std::make_pair(1920, 1080 + strips));
    const struct {
        int width;
        int height;
    } smaller[] = {{1920, 1080}, {1920, 1040}, {1366, 728}, {1280, 720}, {3840, 700}, {800, 2000}};
    // On each smaller display the window fits, and the screen drops below scale 1. It still keeps
    // over 95% of the best scale the display allows, min(width/1920, (height - strips)/1080), and
    // fills the window's width within 2 pixels.
    for (const auto& display : smaller) {
        const auto [width, height] = liveDefaultSize(display.width, display.height);
        EXPECT_LE(width, display.width) << display.width << "x" << display.height;
        EXPECT_LE(height, display.height) << display.width << "x" << display.height;
        const Letterbox fit = liveLetterbox(width, height, true);
        EXPECT_LT(fit.scale, 1.0f);
        EXPECT_GT(fit.scale, 0.95f * std::min(static_cast<float>(display.width) / 1920.0f,
                                              static_cast<float>(display.height - strips) / 1080.0f));
        EXPECT_NEAR(fit.windowX(1920.0f) - fit.windowX(0.0f), static_cast<float>(width), 2.0f);  // no bars beside it
    }
    EXPECT_EQ(liveDefaultSize(0, 0), std::make_pair(1280, 720));  // the display could not tell
}

}  // namespace
