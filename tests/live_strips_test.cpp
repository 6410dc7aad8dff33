// The live window's status strip: the game as the person plays it, in one line.
#include "sim/live/live_strips.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmora::Sim;
using Velmora::Host::GameMode;
using Velmora::Host::MatchPhase;

namespace {

TEST(LiveStatus, TellsModeMatchTankCarPlugInsPauseAndRecording) {
    const auto with = [](auto change) {
        LiveStatus status;
        status.tank = 33.3f;
        status.plugins = {"Tracks Boost"};
        change(status);
        return liveStatusText(status);
    };
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"at the start", with([](LiveStatus& s) { s.view.phase = MatchPhase::MainMenu; }),
         "online   main menu   tank 33   car present   loaded: Tracks Boost"},
        {"in play, boosting", with([](LiveStatus& s) {
             s.view.phase = MatchPhase::Playing;
             s.view.clockSeconds = 75;
             s.tank = 54.6f;
             s.boosting = true;
         }),
         "online   playing 1:15   tank 55 boosting   car present   loaded: Tracks Boost"},
        {"the countdown, freeplay, no car", with([](LiveStatus& s) {
             s.mode = GameMode::Freeplay;
             s.view.phase = MatchPhase::Countdown;
             s.view.countdown = 2;
             s.carPresent = false;
         }),
         "freeplay   countdown 2   tank 33   car absent   loaded: Tracks Boost"},
        {"unloaded, paused, recording", with([](LiveStatus& s) {
             s.mode = GameMode::Offline;
             s.view.phase = MatchPhase::Over;
             s.view.clockSeconds = 300;
             s.plugins.clear();
             s.paused = true;
             s.recording = true;
         }),
         "offline   match over 5:00   tank 33   car present   plug-ins unloaded (U loads)   PAUSED (P)   recording"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

}  // namespace
