// A live session written down as a scenario: what the parser makes of it is
// what the session did, to the tick.
#include "sim/scenario/scenario_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/scenario/civil_time.h"
#include "sim/live/live_pacer.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/scenario_parser.h"
#include "velmora/host.h"

using namespace Velmora::Sim;
using Velmora::Host::EventBus;

namespace {

// Parses with a throwaway EventBus under the file name "recorded.scenario", with "Quellix" as the
// one name given, so each test checks only the text and the errors it yields.
Scenario::ParseResult parsed(const std::string& text) {
    EventBus events;
    return Scenario::parseScenario(text, "recorded.scenario", events, {"Quellix"});
}

TEST(ScenarioRecorder, WaitsOfWholeStepsParseBackToTheStepsTicksAndInputs) {
    // Steps of 1/40 s: the parser must make each wait exactly 250000 ticks
    // and 3 inputs a step, else a recording plays back at other times.
    for (const std::int64_t steps : {1LL, 2LL, 3LL, 7LL, 40LL, 51LL, 1234LL, 3455999LL, 3456000LL, 3456001LL, 7000003LL}) {
        const std::string lines = ScenarioRecorder::waitLines(steps);
        const Scenario::ParseResult result = parsed(lines);
        ASSERT_EQ(result.errors, std::vector<std::string>{}) << lines;
        std::int64_t ticks = 0;
        std::int64_t inputs = 0;
        for (const Scenario::Step& step : result.script.steps) {
            // std::get throws unless the step is a Wait, so this also checks that waitLines writes
            // nothing but waits.
            const auto& wait = std::get<Scenario::Wait>(step.command);
            ticks += wait.ticks;
            inputs += wait.inputs;
        }
        // For 51 steps this is 51 * 250000 = 12750000 ticks, which the text writes as "wait
        // 1.275".
        EXPECT_EQ(ticks, steps * LivePacer::kTicksPerStep) << lines;
        EXPECT_EQ(inputs, steps * LivePacer::kInputsPerStep) << lines;
    }
}

// Whole seconds are written without a fraction, and no line ends in a trailing zero: 4 steps give
// 0.1, not 0.100.
TEST(ScenarioRecorder, WaitLinesAreShortDecimalsWithinADay) {
    const struct {
        std::int64_t steps;
        std::string lines;
    } cases[] = {
        {0, ""},
        {1, "wait 0.025\n"},
        {4, "wait 0.1\n"},
        {40, "wait 1\n"},
        {51, "wait 1.275\n"},
        {86400 * 40 + 3, "wait 86400\nwait 0.075\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScenarioRecorder::waitLines(c.steps), c.lines) << c.steps;
}

TEST(ScenarioRecorder, StartsAsTheGameDoesAndCommentsEachLineWithItsCause) {
    // The 1234567 ticks past the default start show up as the clock's seven fractional digits,
    // .1234567.
    ScenarioRecorder recorder(Scenario::kDefaultStartTicks + 1234567);
    recorder.steps(3);
    recorder.command("match-start", "Return");
    recorder.steps(2);
    // The first frame, released at 610 146, writes the position and a frame; the second, pressed
    // at that same spot, writes only "mouse down" and a frame.
    recorder.pointerFrame(610, 146, false);
    recorder.pointerFrame(610, 146, true);
    recorder.pointerFrame(700, 146, true);
    recorder.pointerFrame(20, 30, false);
    // Scrolling writes the position once, as a "mouse" line; the second scroll at the same spot
    // adds only its "scroll" line.
    recorder.scroll(600, 400, 3);
    recorder.scroll(600, 400, -1);
    // The steps still pending when text() is called are written out as the closing "wait 0.125".
    recorder.steps(5);  // still to come when the session ends: written all the same
    const std::string text = recorder.text();
    EXPECT_EQ(text,
              "# recorded by velmora-sim live; velmora-sim play plays it back\n"
              "clock 2026-01-01T00:00:00.1234567Z  # the session starts\n"
              "mode online      # as the game starts\n"
              "car present      # as the game starts\n"
              "main-menu        # as the game starts\n"
              "wait 0.075\n"
              "match-start      # Return\n"
              "wait 0.05\n"
              "mouse 610 146    # pointer\n"
              "frame            # pointer\n"
              "mouse down       # pointer\n"
              "frame            # pointer\n"
              "mouse 700 146    # pointer\n"
              "frame            # pointer\n"
              "mouse 20 30      # pointer\n"  // let go somewhere new: it rests there a frame first
              "frame            # pointer\n"
              "mouse up         # pointer\n"
              "frame            # pointer\n"
              "mouse 600 400    # pointer\n"
              "scroll 3         # wheel\n"
              "scroll -1        # wheel\n"
              "wait 0.125\n");
    const Scenario::ParseResult result = parsed(text);
    EXPECT_EQ(result.errors, std::vector<std::string>{});
    ASSERT_FALSE(result.script.steps.empty());
    // The clock line parses back as the first step, a SetClock holding the exact start ticks.
    EXPECT_EQ(std::get<Scenario::SetClock>(result.script.steps.front().command).ticks,
              Scenario::kDefaultStartTicks + 1234567);
}

TEST(CivilTime, TimestampsWrittenToTheTickReadBackTheSame) {
    // The list runs from tick zero, through 2000-02-29 plus 7 ticks, up to a value with all seven
    // fractional digits at 9.
    for (const std::int64_t ticks : std::vector<std::int64_t>{0, 1, 9999999, Scenario::kDefaultStartTicks, 951782400LL * 10000000 + 7,
                                     253402300799LL * 10000000 + 9999999}) {
        const std::string text = formatUtcTimestamp(ticks);
        EXPECT_EQ(parseUtcTimestamp(text), ticks) << text;
    }
    EXPECT_EQ(formatUtcTimestamp(Scenario::kDefaultStartTicks), "2026-01-01T00:00:00.0000000Z");
    EXPECT_EQ(formatUtcTimestamp(951782400LL * 10000000 + 7), "2000-02-29T00:00:00.0000007Z");
}

// A value applied from velmora.cfg is written as a `set` line only where
// the parser reads that line back to the same value; else as a comment.
TEST(ScenarioRecorder, ASetLineOnlyWhereItCarriesTheValueExactly) {
    const struct {
        const char* value;
        bool carried;
    } cases[] = {
        {"1", true}, {"200.0", true}, {"two words", true}, {"\"quoted # inside\"", true},
        {"", false}, {" 1", false}, {"1 ", false}, {"a # b", false}, {"a\nb", false},
    };
    for (const auto& c : cases) {
        // A value with leading or trailing spaces, an unquoted " # ", a line break, or no text at
        // all would parse back as something else, so setLine returns none for it.
        const std::optional<std::string> line = ScenarioRecorder::setLine("render_Enable", c.value);
        EXPECT_EQ(line.has_value(), c.carried) << c.value;
        if (line) {
            EXPECT_EQ(*line, std::string("set render_Enable ") + c.value);
        }
    }
    ScenarioRecorder recorder(Scenario::kDefaultStartTicks);
    recorder.steps(2);
    // The comment goes in after the pending wait for the two steps, and the parser reads it with
    // no errors.
    recorder.comment("velmora.cfg set x to \"\", which no set line can write");
    const std::string text = recorder.text();
    EXPECT_TRUE(text.ends_with("wait 0.05\n# velmora.cfg set x to \"\", which no set line can write\n")) << text;
    EXPECT_EQ(parsed(text).errors, std::vector<std::string>{});
}

}  // namespace
