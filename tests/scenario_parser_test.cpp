// The scenario language: what each line becomes, and why a bad line is refused.
#include "sim/scenario/scenario_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/host.h"

using namespace Velmora::Sim::Scenario;
using Velmora::Host::EventBus;
using Velmora::Host::GameMode;

namespace {

// The one command a single good line becomes.
Command commandOf(const std::string& line, EventBus& events) {
    // Each line is parsed alone as a one-line file named s.scenario, with a newline added so it
    // ends as a full line, and the caller's bus is passed on so that names interned by a fire
    // command can be read back from it afterwards.
    ParseResult parsed = parseScenario(line + "\n", "s.scenario", events);
    EXPECT_EQ(parsed.errors, std::vector<std::string>{}) << line;
    EXPECT_EQ(parsed.script.steps.size(), 1u) << line;
    // When the line gave no step the expectations above have already recorded the failure; a Frame
    // is returned then so that front() is never read from an empty vector, and a caller's std::get
    // of any other alternative throws std::bad_variant_access, which gtest reports as a failure.
    return parsed.script.steps.empty() ? Command{Frame{}} : parsed.script.steps.front().command;
}

// These commands take fixed keywords: mode takes one of three modes, car and boost-component take
// present or absent, can-activate takes yes or no, and boost takes on or off, each turned into the
// field its command carries.
TEST(ScenarioParser, WorldAndClockCommands) {
    EventBus events;
    EXPECT_EQ(std::get<SetMode>(commandOf("mode online", events)).mode, GameMode::Online);
    EXPECT_EQ(std::get<SetMode>(commandOf("mode freeplay", events)).mode, GameMode::Freeplay);
    EXPECT_EQ(std::get<SetMode>(commandOf("mode offline", events)).mode, GameMode::Offline);
    EXPECT_FALSE(std::get<SetCarPresent>(commandOf("car absent", events)).present);
    EXPECT_TRUE(std::get<SetBoostComponentPresent>(commandOf("boost-component present", events)).present);
    EXPECT_FALSE(std::get<SetCanActivate>(commandOf("can-activate no", events)).canActivate);
    // Both ends of the tank's range are accepted, 0 and 100; just past them, -1 and 100.5, are
    // refused in the bad-line test.
    EXPECT_EQ(std::get<SetTank>(commandOf("tank 0", events)).amount, 0.0f);
    EXPECT_EQ(std::get<SetTank>(commandOf("tank 100", events)).amount, 100.0f);
    // rate is in full tanks per second and the usage text says a boosting car drains rate x 100 a
    // second, so 0.5 drains 50 boost a second; rate 0 is allowed and drains nothing.
    EXPECT_EQ(std::get<SetRate>(commandOf("rate 0.5", events)).rate, 0.5f);
    EXPECT_EQ(std::get<SetRate>(commandOf("rate 0", events)).rate, 0.0f);
    EXPECT_TRUE(std::get<Boost>(commandOf("boost on", events)).on);
    EXPECT_FALSE(std::get<Boost>(commandOf("boost off", events)).on);
}

// Clock times are counted in ticks of 100 nanoseconds, ten million to a second, from the start of
// 1970 UTC; up to seven digits of a second are read, which is how the 2100 case keeps its single
// tick, while eight digits are refused in the bad-line test.
TEST(ScenarioParser, ClockTimesAreUtcTicksSince1970) {
    struct Case {
        std::string line;
        std::int64_t ticks;
    };
    // The cases run from the first tick of 1970 to the last tick of 9999, the two ends the parser
    // lets the clock reach; 2024-02-29 is read as a real date, while 2026-02-29 is refused below
    // because 2026 has no such day.
    const std::vector<Case> cases{
        {"clock 1970-01-01T00:00:00Z", 0},
        {"clock 2000-03-01T00:00:00Z", 9'518'688'000'000'000},
        {"clock 2024-02-29T12:00:00.5Z", 17'092'080'005'000'000},
        {"clock 2026-01-01T00:00:00Z", kDefaultStartTicks},
        {"clock 2026-03-01T20:00:00Z", 17'723'952'000'000'000},
        {"clock 2100-12-31T23:59:59.0000001Z", 41'339'807'990'000'001},
        {"clock 9999-12-31T23:59:59.9999999Z", 2'534'023'007'999'999'999},
    };
    EventBus events;
    for (const Case& c : cases) {
        EXPECT_EQ(std::get<SetClock>(commandOf(c.line, events)).ticks, c.ticks) << c.line;
    }
    // A leading + or - makes a shift of the clock instead of a time, still in ticks: +1.5 seconds
    // is 1.5 × 10,000,000 = 15,000,000, and -3600 seconds is -36,000,000,000.
    EXPECT_EQ(std::get<ShiftClock>(commandOf("clock +1.5", events)).ticks, 15'000'000);
    EXPECT_EQ(std::get<ShiftClock>(commandOf("clock -3600", events)).ticks, -36'000'000'000);
}

// wait 1 gives 120 input events, so a wait raises 120 events a second; the event count is rounded
// to the nearest whole one with a half going up, while the tick count stays exact and is never
// rounded.
TEST(ScenarioParser, WaitIsExactInTicksAndRoundsItsInputEvents) {
    struct Case {
        std::string line;
        std::int64_t ticks;
        std::int64_t inputs;
    };
    const std::vector<Case> cases{
        {"wait 1", 10'000'000, 120},
        {"wait 300", 3'000'000'000, 36'000},
        {"wait 0.3333", 3'333'000, 40},   // 39.996 events
        {"wait 0.0125", 125'000, 2},      // 1.5 rounds up
        {"wait 0.001", 10'000, 0},        // too short for an event, the clock still moves
        {"wait 0", 0, 0},
    };
    EventBus events;
    for (const Case& c : cases) {
        const Wait wait = std::get<Wait>(commandOf(c.line, events));
        EXPECT_EQ(wait.ticks, c.ticks) << c.line;
        EXPECT_EQ(wait.inputs, c.inputs) << c.line;
    }
}

// The named event commands stand for the full function names below; fire takes any name, which is
// interned in the EventBus and kept in the command as an id that events.name() turns back into the
// text.
TEST(ScenarioParser, EventCommandsFireInternedNames) {
    struct Case {
        std::string line;
        std::string event;
    };
    const std::vector<Case> cases{
        {"main-menu", "Function TAGame.GFxData_MainMenu_TA.MainMenuAdded"},
        {"match-start", "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState"},
        {"countdown", "Function GameEvent_Soccar_TA.Countdown.BeginState"},
        {"match-end", "Function TAGame.GameEvent_Soccar_TA.EventMatchEnded"},
        {"activation", "Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged"},
        {"fire Function TAGame.Ball_TA.OnHitGoal", "Function TAGame.Ball_TA.OnHitGoal"},
        {"fire   Some  Event   # spaced", "Some  Event"},
        // Quoted: spaces and `#` are the name's; a comment may still follow.
        {"fire \"Function A.B # C\"", "Function A.B # C"},
        {"fire \"  Padded  \"  # a comment", "  Padded  "},
        {"fire \"say \\\"hi\\\" \\\\ \\x41\"", "say \"hi\" \\ A"},
    };
    // One bus serves every case, so each name is interned beside the earlier ones and must still
    // read back as itself.
    EventBus events;
    for (const Case& c : cases) {
        const Fire fire = std::get<Fire>(commandOf(c.line, events));
        EXPECT_EQ(events.name(fire.event), c.event) << c.line;
    }
}

// A small pickup is 12 boost and a big one 100, a number may stand in their place, and a trailing
// by-other clears byLocalCar; without it the pickup counts for the local car.
TEST(ScenarioParser, PickupsStatsVariablesAndScreenCommands) {
    EventBus events;
    const auto pickup = [&](const std::string& line) { return std::get<Pickup>(commandOf(line, events)); };
    EXPECT_EQ(pickup("pickup small").amount, 12.0f);
    EXPECT_TRUE(pickup("pickup small").byLocalCar);
    EXPECT_EQ(pickup("pickup big").amount, 100.0f);
    EXPECT_EQ(pickup("pickup 12.5 by-other").amount, 12.5f);
    EXPECT_FALSE(pickup("pickup big by-other").byLocalCar);

    // Unquoted stat names lose the spaces around them and everything from a #, so "  Own Goal  #
    // comment" gives "Own Goal"; quoted names keep their # and turn \t into a tab, and the comment
    // after the closing quote may itself hold quotes.
    EXPECT_EQ(std::get<Stat>(commandOf("stat Win", events)).name, "Win");
    EXPECT_EQ(std::get<Stat>(commandOf("stat  Own Goal  # comment", events)).name, "Own Goal");
    EXPECT_EQ(std::get<Stat>(commandOf("stat \"Win\"", events)).name, "Win");
    EXPECT_EQ(std::get<Stat>(commandOf("stat \"Hat #3 Trick\"  # a \"comment\"", events)).name, "Hat #3 Trick");
    EXPECT_EQ(std::get<Stat>(commandOf("stat \"tab\\there\"", events)).name, "tab\there");
    // input alone is raised by the local car; by-other marks it as raised by another car, and a
    // comment may still follow.
    EXPECT_TRUE(std::get<VehicleInput>(commandOf("input", events)).byLocalCar);
    EXPECT_FALSE(std::get<VehicleInput>(commandOf("input by-other  # another car", events)).byLocalCar);
    EXPECT_EQ(std::get<UnsetVariable>(commandOf("unset overlayScale", events)).name, "overlayScale");

    // set keeps the value as the text written, "2.5" as typed, with no conversion to a number
    // during parsing.
    const SetVariable set = std::get<SetVariable>(commandOf("set overlayScale 2.5", events));
    EXPECT_EQ(set.name, "overlayScale");
    EXPECT_EQ(set.value, "2.5");

    EXPECT_EQ(std::get<Screenshot>(commandOf("screenshot shots/showcase.png", events)).path, "shots/showcase.png");
    // mouse with two numbers becomes a MovePointer, and with down or up a PressButton, so one
    // keyword gives two different commands.
    const MovePointer pointer = std::get<MovePointer>(commandOf("mouse 1300.5 -20", events));
    EXPECT_EQ(pointer.x, 1300.5f);
    EXPECT_EQ(pointer.y, -20.0f);
    // The screen give or take its size, edges included.
    const MovePointer farthest = std::get<MovePointer>(commandOf("mouse -1920 2160", events));
    EXPECT_EQ(farthest.x, -1920.0f);
    EXPECT_EQ(farthest.y, 2160.0f);
    EXPECT_EQ(std::get<MovePointer>(commandOf("mouse 3840 -1080", events)).x, 3840.0f);
    EXPECT_TRUE(std::get<PressButton>(commandOf("mouse down", events)).down);
    EXPECT_FALSE(std::get<PressButton>(commandOf("mouse up", events)).down);
    // Each show command and frame take nothing after their word; hover keeps its quoted label
    // whole, # included, and drops the comment after it.
    EXPECT_TRUE(std::holds_alternative<ShowOverlay>(commandOf("show overlay", events)));
    EXPECT_TRUE(std::holds_alternative<ShowPage>(commandOf("show page", events)));
    EXPECT_TRUE(std::holds_alternative<ShowCanvas>(commandOf("show canvas", events)));
    EXPECT_TRUE(std::holds_alternative<ShowHover>(commandOf("show hover", events)));
    EXPECT_EQ(std::get<Hover>(commandOf("hover \"Drag Mode\"  # its tooltip", events)).label, "Drag Mode");
    EXPECT_EQ(std::get<Hover>(commandOf("hover \"Row #1\"", events)).label, "Row #1");
    EXPECT_TRUE(std::holds_alternative<Frame>(commandOf("frame", events)));
    EXPECT_TRUE(std::holds_alternative<ShowItems>(commandOf("show items", events)));
}

// A picture is of the whole screen unless the word game follows the .png file name; the file name
// may hold spaces, so "screenshot game.png" is a whole-screen picture named game.png, and "my
// game.png  game" is the game view saved as my game.png.
TEST(ScenarioParser, PicturesOfTheWholeScreenOrOfTheGameView) {
    struct Case {
        std::string line;
        std::string path;
        bool gameViewOnly;
    };
    const std::vector<Case> cases{
        {"screenshot shots/showcase.png", "shots/showcase.png", false},
        {"screenshot my shot.png", "my shot.png", false},
        {"screenshot view.png game", "view.png", true},
        {"screenshot my game.png  game  # the view alone", "my game.png", true},
        {"screenshot game.png", "game.png", false},
    };
    EventBus events;
    for (const Case& c : cases) {
        const Screenshot shot = std::get<Screenshot>(commandOf(c.line, events));
        EXPECT_EQ(shot.path, c.path) << c.line;
        EXPECT_EQ(shot.gameViewOnly, c.gameViewOnly) << c.line;
    }
}

// Labels are the texts a person reads, in double quotes: a "#" inside them is
// no comment, and a backslash lets a label hold a quote or a backslash.
TEST(ScenarioParser, CommandsByLabel) {
    // click gives the label's text with its escapes resolved, and any spaces and comment after the
    // closing quote are dropped.
    EventBus events;
    EXPECT_EQ(std::get<Click>(commandOf("click \"Stats\"", events)).label, "Stats");
    EXPECT_EQ(std::get<Click>(commandOf("click   \"Full Stats\"   # the table", events)).label, "Full Stats");
    EXPECT_EQ(std::get<Click>(commandOf("click \"Apply##2 #1\"", events)).label, "Apply##2 #1");
    EXPECT_EQ(std::get<Click>(commandOf(R"(click "say \"hi\" \\ bye")", events)).label, R"(say "hi" \ bye)");

    // tick and untick give the same command, differing only in ticked, true for tick and false for
    // untick.
    const Tick tick = std::get<Tick>(commandOf("tick \"Drag Mode\"", events));
    EXPECT_EQ(tick.label, "Drag Mode");
    EXPECT_TRUE(tick.ticked);
    EXPECT_FALSE(std::get<Tick>(commandOf("untick \"Drag Mode\"", events)).ticked);

    // choose takes the entry after the label either bare or in quotes, so a quoted entry can hold
    // spaces such as Dark blue; the entry stays text either way.
    const Choose choose = std::get<Choose>(commandOf("choose \"Amount Of Previous Games\" 15", events));
    EXPECT_EQ(choose.label, "Amount Of Previous Games");
    EXPECT_EQ(choose.entry, "15");
    EXPECT_EQ(std::get<Choose>(commandOf("choose \"Colour\" \"Dark blue\"", events)).entry, "Dark blue");

    // slide keeps its number as written, sign and exponent included, so -1e2 stays "-1e2"; only a
    // leading plus is taken off.
    const Slide slide = std::get<Slide>(commandOf("slide \"X Location\" 640.5", events));
    EXPECT_EQ(slide.label, "X Location");
    EXPECT_EQ(slide.value, "640.5");
    // Typed as written, but for a "+" that Dear ImGui would take as "add to the value".
    EXPECT_EQ(std::get<Slide>(commandOf("slide \"X Location\" +7", events)).value, "7");
    EXPECT_EQ(std::get<Slide>(commandOf("slide \"X Location\" -1e2", events)).value, "-1e2");

    // drag takes the start and end points as four floats; scroll takes wheel notches that may be
    // fractional and negative, within -100 to 100 as the bad-line test shows.
    const Drag drag = std::get<Drag>(commandOf("drag 1500 500 1550.5 350", events));
    EXPECT_EQ(drag.x, 1500.0f);
    EXPECT_EQ(drag.y, 500.0f);
    EXPECT_EQ(drag.x2, 1550.5f);
    EXPECT_EQ(drag.y2, 350.0f);
    EXPECT_EQ(std::get<Scroll>(commandOf("scroll 3", events)).notches, 3.0f);
    EXPECT_EQ(std::get<Scroll>(commandOf("scroll -0.5", events)).notches, -0.5f);
}

// The text mixes \r\n and \n endings, a blank line, a line of spaces, a comment line, a trailing
// comment, a leading tab and a last line with no newline; the three commands keep the numbers of
// the lines they stand on, 4, 5 and 6, so any message about them points at the right line.
TEST(ScenarioParser, CommentsBlankLinesAndLineEndsKeepLineNumbers) {
    EventBus events;
    const ParseResult parsed =
        parseScenario("# a season\r\n\r\n   \nmode online  # the game\r\n\tmatch-start\nmatch-end", "s", events);
    // The streamed front() is evaluated only when the assertion fails, that is only when errors is
    // not empty.
    ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    ASSERT_EQ(parsed.script.steps.size(), 3u);
    EXPECT_EQ(parsed.script.steps[0].line, 4);
    EXPECT_EQ(parsed.script.steps[1].line, 5);
    EXPECT_EQ(parsed.script.steps[2].line, 6);
    // fileName is the name handed to the parser, kept as given.
    EXPECT_EQ(parsed.script.fileName, "s");
}

TEST(ScenarioParser, BadLinesAreReportedWithFileAndLine) {
    struct Case {
        std::string line;
        std::string reason;
    };
    // Several different faults of one command share one usage text, so these texts are named once
    // and used by many cases.
    const std::string clockUsage = "clock needs a UTC time like 2026-03-01T20:00:00Z, or +S or -S seconds";
    const std::string pickupUsage = "pickup needs small, big or an amount from 0 to 100, then optionally by-other";
    const std::string mouseRange = "mouse needs X from -1920 to 3840 and Y from -1080 to 2160";
    const std::string clockRange = "clock must stay within the years 1970 to 9999";
    const std::string kHoverUsage = "hover needs an item's label in double quotes, e.g. hover \"Drag Mode\"";
    const std::string rateUsage = "rate needs full tanks per second from 0 to 10 (a boosting car drains rate x 100 a second; the game's own rate is 0.3333)";
    const std::string clickUsage = R"(click needs a label in double quotes, e.g. click "Drag Mode")";
    const std::string chooseUsage =
        R"(choose needs a label in double quotes and an entry, e.g. choose "Amount Of Previous Games" 15)";
    const std::string slideUsage = R"(slide needs a label in double quotes and a number, e.g. slide "X Location" 640)";
    const std::string dragUsage = "drag needs X Y X2 Y2";
    const std::string screenshotUsage = "screenshot needs a file name ending in .png, then optionally game";
    // Command words match case by case ("Mode" is unknown), numbers must be whole tokens so "5x"
    // and "1,5" are refused, and ranges are closed: wait stops at 86400, pickup at 100, mouse at
    // -1920 to 3840 by -1080 to 2160, where 1e39 counts as a number out of range but inf and nan
    // are no numbers at all.
    const std::vector<Case> cases{
        {"jump", "unknown command \"jump\""},
        {"Mode online", "unknown command \"Mode\""},
        {"mode ranked", "mode must be online, freeplay or offline"},
        {"mode", "mode must be online, freeplay or offline"},
        {"mode online offline", "mode must be online, freeplay or offline"},
        {"car gone", "car must be present or absent"},
        {"boost-component", "boost-component must be present or absent"},
        {"can-activate maybe", "can-activate must be yes or no"},
        {"tank -1", "tank needs an amount from 0 to 100"},
        {"tank 100.5", "tank needs an amount from 0 to 100"},
        {"tank nan", "tank needs an amount from 0 to 100"},
        {"tank 5x", "tank needs an amount from 0 to 100"},
        {"tank", "tank needs an amount from 0 to 100"},
        {"rate -0.1", rateUsage},
        {"rate inf", rateUsage},
        {"rate 1e39", rateUsage},
        {"rate 33.33", rateUsage},  // boost a second, not tanks: 3333 a second would empty the tank at once
        {"wait -1", "wait needs a number of seconds from 0 to 86400"},
        {"wait 86401", "wait needs a number of seconds from 0 to 86400"},
        {"wait 1,5", "wait needs a number of seconds from 0 to 86400"},
        {"wait", "wait needs a number of seconds from 0 to 86400"},
        {"clock tomorrow", clockUsage},
        {"clock 2026-02-29T00:00:00Z", clockUsage},
        {"clock 2026-13-01T00:00:00Z", clockUsage},
        {"clock 2026-01-01T24:00:00Z", clockUsage},
        {"clock 2026-01-01T00:00:00", clockUsage},
        {"clock 2026-01-01 00:00:00Z", clockUsage},
        {"clock 2026-01-01T00:00:00.12345678Z", clockUsage},
        {"clock +", clockUsage},
        {"clock +-5", clockUsage},
        {"clock 5", clockUsage},
        {"clock +2e9", clockUsage},
        {"main-menu now", "main-menu takes no arguments"},
        {"input 3", "input takes nothing, or by-other"},
        {"input by-other now", "input takes nothing, or by-other"},
        {"boost", "boost must be on or off"},
        {"pickup", pickupUsage},
        {"pickup huge", pickupUsage},
        {"pickup -5", pickupUsage},
        {"pickup 101", pickupUsage},
        {"pickup small by-me", pickupUsage},
        {"pickup small by-other now", pickupUsage},
        {"stat", "stat needs the stat event's name"},
        {"stat # Win", "stat needs the stat event's name"},
        {"fire", "fire needs an event name"},
        {"fire \"\"", "fire needs an event name"},
        {"stat \"\"  # empty", "stat needs the stat event's name"},
        {"stat \"Win", "stat: a quoted text has no closing \""},
        {"stat \"Win # not a comment", "stat: a quoted text has no closing \""},
        {"stat \"Win\\\"", "stat: a quoted text has no closing \""},
        {"stat \"Win\" now", "stat: nothing may follow the quoted name"},
        {"unset", "unset needs one variable name"},
        {"unset a b", "unset needs one variable name"},
        {"set render_Enable", "set needs a variable name and a value"},
        {"set", "set needs a variable name and a value"},
        {"load", "load: the plug-in is already loaded"},
        {"frame 2", "frame takes no arguments"},
        {"show", "show must be followed by overlay, page, items, canvas or hover"},
        {"show menu", "show must be followed by overlay, page, items, canvas or hover"},
        {"screenshot", screenshotUsage},
        {"screenshot shot.jpg", screenshotUsage},
        {"screenshot game", screenshotUsage},
        {"screenshot shot.png view", screenshotUsage},
        {"click Stats", clickUsage},
        {"click", clickUsage},
        {"click \"Stats", clickUsage},
        {"click \"Stats\" twice", clickUsage},
        {"click \"\"", "click: the label is empty"},
        {"tick Drag Mode", R"(tick needs a label in double quotes, e.g. tick "Drag Mode")"},
        {"untick \"Drag Mode\" now", R"(untick needs a label in double quotes, e.g. untick "Drag Mode")"},
        {"choose \"Amount Of Previous Games\"", chooseUsage},
        {"choose \"Amount Of Previous Games\" 15 20", chooseUsage},
        {"choose \"Amount Of Previous Games\" \"15\" 20", chooseUsage},
        {"slide \"X Location\"", slideUsage},
        {"slide \"X Location\" far", slideUsage},
        {"slide \"X Location\" nan", slideUsage},
        {"slide \"X Location\" 1 2", slideUsage},
        {"drag 1 2 3", dragUsage},
        {"drag 1 2 3 x", dragUsage},
        {"drag 0 0 3841 0", "drag needs each X from -1920 to 3840 and each Y from -1080 to 2160"},
        {"scroll", "scroll needs a number of wheel notches from -100 to 100"},
        {"scroll 101", "scroll needs a number of wheel notches from -100 to 100"},
        {"scroll down", "scroll needs a number of wheel notches from -100 to 100"},
        {"hover Drag Mode", kHoverUsage},
        {"hover", kHoverUsage},
        {"hover \"\"", kHoverUsage},
        {"hover \"Drag Mode", kHoverUsage},
        {"hover \"Drag\" Mode", kHoverUsage},
        {"mouse 1", "mouse needs X Y, down or up"},
        {"mouse left down", "mouse needs X Y, down or up"},
        {"mouse inf 5", "mouse needs X Y, down or up"},
        {"mouse 5 nan", "mouse needs X Y, down or up"},
        {"mouse 1e39 5", mouseRange},
        {"mouse -1920.5 0", mouseRange},
        {"mouse 3841 0", mouseRange},
        {"mouse 0 -1081", mouseRange},
        {"mouse 0 2160.01", mouseRange},
        {"clock 1969-12-31T23:59:59Z", clockRange},
        {"clock 0000-01-01T00:00:00Z", clockRange},
    };
    for (const Case& c : cases) {
        EventBus events;
        // A new bus for each case keeps names interned by one case out of the next.
        const ParseResult parsed = parseScenario("mode online\n" + c.line + "\nmatch-end\n", "bad.scenario", events);
        EXPECT_EQ(parsed.errors, std::vector<std::string>{"bad.scenario:2: " + c.reason}) << c.line;
    }
}

// Each expect line records its kind, a subject only for the kinds that name a variable or a file,
// and the text a failure prints, rebuilt from the parts so that doubled spaces and a trailing
// comment are gone, as the no console and no file cases show.
TEST(ScenarioParser, ExpectLinesSayWhatTheyCheck) {
    using Kind = Expect::Kind;
    struct Case {
        std::string line;
        Kind kind;
        std::string subject;
        std::string expected;  // as a failure writes it after "expected "
    };
    // Page text keeps its backslash and # inside the quotes; a file name may be bare or quoted,
    // and a quoted one keeps its quotes in the failure text but not in the subject.
    const std::vector<Case> cases{
        {R"(expect console "Match Has Started")", Kind::Console, "", R"(console "Match Has Started")"},
        {R"(expect  no   console "Boost*")", Kind::NoConsole, "", R"(no console "Boost*")"},
        {R"(expect value render_Enable "1")", Kind::Value, "render_Enable", R"(value render_Enable "1")"},
        {R"(expect value hello_greeting "")", Kind::Value, "hello_greeting", R"(value hello_greeting "")"},
        {"expect missing trends_overlay_x", Kind::Missing, "trends_overlay_x", "missing trends_overlay_x"},
        {R"(expect page "Averages From Past \* Games #1")", Kind::Page, "", R"(page "Averages From Past \* Games #1")"},
        {R"(expect overlay "Total Big Pads: 1")", Kind::Overlay, "", R"(overlay "Total Big Pads: 1")"},
        {R"(expect item "Full Stats")", Kind::Item, "", R"(item "Full Stats")"},
        {R"(expect file QuellixStats.txt "W")", Kind::FileLine, "QuellixStats.txt", R"(file QuellixStats.txt "W")"},
        {R"(expect file "my stats.txt" "W")", Kind::FileLine, "my stats.txt", R"(file "my stats.txt" "W")"},
        {"expect file out/QuellixStats.txt same-as season.stats", Kind::SameFile, "out/QuellixStats.txt",
         "file out/QuellixStats.txt same-as season.stats"},
        {"expect no file QuellixStats.txt.bak   # kept only after a bad read", Kind::NoFile, "QuellixStats.txt.bak",
         "no file QuellixStats.txt.bak"},
    };
    for (const Case& c : cases) {
        EventBus events;
        const Expect expect = std::get<Expect>(commandOf(c.line, events));
        EXPECT_EQ(expect.kind, c.kind) << c.line;
        EXPECT_EQ(expect.subject, c.subject) << c.line;
        EXPECT_EQ(expect.expected, c.expected) << c.line;
    }

    // same-as reads from the scenario's folder, whichever folder it then plays in.
    EventBus events;
    // The scenario's name is a relative path, so same-as resolves the wanted file against its
    // folder, suite/, and that against the current directory.
    const ParseResult parsed =
        parseScenario(R"(expect file a.txt same-as "want/a b.txt")", "suite/s.scenario", events);
    ASSERT_EQ(parsed.errors, std::vector<std::string>{});
    // Compared as paths: Windows writes either separator.
    EXPECT_EQ(std::filesystem::path(std::get<Expect>(parsed.script.steps.at(0).command).path),
              std::filesystem::current_path() / "suite/want/a b.txt");

    // The kinds accepted after no are fewer than the kinds overall: value, missing and page have
    // no negated form, so "expect no page" and "expect no value" get the shorter message.
    const std::string kinds =
        "expect needs console, value, missing, page, overlay, item, canvas or file (no before console, overlay, item, "
        "canvas or file)";
    const std::string fileUsage = "expect file needs a file name, then a text in double quotes or same-as PATH";
    const std::vector<std::pair<std::string, std::string>> bad{
        {"expect", kinds},
        {R"(expect consoles "x")", kinds},
        {"expect console Match Has Started", R"(expect console needs a text in double quotes, e.g. expect console "Match Has Started")"},
        {R"(expect console "Match" "Has")", R"(expect console needs a text in double quotes, e.g. expect console "Match Has Started")"},
        {"expect no console", R"(expect no console needs a text in double quotes, e.g. expect console "Match Has Started")"},
        {R"(expect no page "x")", "expect no needs console, overlay, item, canvas or file"},
        {R"(expect no value render_Enable "1")", "expect no needs console, overlay, item, canvas or file"},
        {"expect no overlay Total", "expect no overlay needs a text in double quotes"},
        {"expect canvas", "expect canvas needs a text in double quotes"},
        {R"(expect no canvas "a" "b")", "expect no canvas needs a text in double quotes"},
        {"expect value render_Enable 1", R"(expect value needs a variable name and a text in double quotes, e.g. expect value render_Enable "1")"},
        {"expect missing", "expect missing needs one variable name"},
        {"expect missing a b", "expect missing needs one variable name"},
        {R"(expect page "unclosed)", "expect page needs a text in double quotes"},
        {"expect item", "expect item needs a text in double quotes"},
        {"expect file QuellixStats.txt", fileUsage},
        {"expect file", fileUsage},
        {"expect file QuellixStats.txt same-as", fileUsage},
        {"expect file QuellixStats.txt same-as a b", fileUsage},
        {"expect no file", "expect no file needs one file name"},
        {"expect no file a b", "expect no file needs one file name"},
    };
    // Each bad expect is the first line of its own file, hence :1: in every message.
    for (const auto& [line, reason] : bad) {
        EventBus bus;
        EXPECT_EQ(parseScenario(line + "\n", "bad.scenario", bus).errors,
                  std::vector<std::string>{"bad.scenario:1: " + reason})
            << line;
    }
}

TEST(ScenarioParser, EveryBadLineIsReportedInOrder) {
    EventBus events;
    const ParseResult parsed = parseScenario("tank 200\nmatch-start\n\nwait soon\n", "season.scenario", events);
    EXPECT_EQ(parsed.errors, (std::vector<std::string>{
                                 "season.scenario:1: tank needs an amount from 0 to 100",
                                 "season.scenario:4: wait needs a number of seconds from 0 to 86400",
                             }));
}

// The parser follows the wall clock down the whole script, from where every
// scenario starts, so that no line can take it outside the years 1970 to 9999.
TEST(ScenarioParser, TheClockStaysWithinItsYearsThroughEveryClockAndWait) {
    // A wait only moves the clock forward, so it can break only the upper end, and it has its own
    // message apart from the clock's range message.
    const std::string clockRange = "clock must stay within the years 1970 to 9999";
    const std::string waitRange = "wait takes the clock past the year 9999";
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"clock 9999-12-31T23:59:59Z\nwait 1\n", {"s:2: " + waitRange}},
        {"clock 9999-12-31T23:59:59Z\nwait 0.9999999\n", {}},
        {"clock 9999-12-31T23:59:59.5Z\nclock +0.5\n", {"s:2: " + clockRange}},
        {"clock 1970-01-01T00:00:01Z\nclock -1\nclock -0.0000001\n", {"s:3: " + clockRange}},
        {"clock -1e9\nclock -1e9\n", {"s:2: " + clockRange}},  // 2026 less 31.7 years, then less another
        {"clock +1e9\nclock -1e9\nclock -1e9\n", {}},
        // A refused line leaves the clock where it was.
        {"clock 9999-12-31T23:59:58Z\nclock +5\nwait 1.5\n", {"s:2: " + clockRange}},
        {"clock 9999-12-31T23:59:58Z\nwait 5\nwait 1.5\n", {"s:2: " + waitRange}},
    };
    // Both bounds are inclusive: the 1970 case reaches tick 0 exactly and only the one tick below
    // it is refused.
    for (const Case& c : cases) {
        EventBus events;
        EXPECT_EQ(parseScenario(c.text, "s", events).errors, c.errors) << c.text;
    }

    // Shifts that are each within bounds but add up past the year 9999: from
    // 2026, 251 shifts of 1e9 seconds (31.7 years) reach 9979; the 252nd and
    // every one after it is refused.
    std::string shifts;
    // Each of the 925 lines shifts the clock by +1e9 seconds.
    for (int i = 0; i < 925; ++i) shifts += "clock +1e9\n";
    EventBus events;
    const ParseResult parsed = parseScenario(shifts, "s", events);
    ASSERT_EQ(parsed.errors.size(), 925u - 251u);
    EXPECT_EQ(parsed.errors.front(), "s:252: " + clockRange);
    EXPECT_EQ(parsed.errors.back(), "s:925: " + clockRange);
}

// The UTF-8 byte order mark is dropped once and only as the text's first bytes; a second mark, or
// one at the start of a later line, stays in the line and becomes part of its command word, which
// is then unknown; a text holding only the mark has no steps and no errors.
TEST(ScenarioParser, AByteOrderMarkAtTheStartIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        std::size_t steps;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {mark + "mode online\nmatch-start\n", 2, {}},
        {mark + "# a comment\r\nmode online\r\n", 1, {}},
        {mark, 0, {}},
        {mark + mark + "mode online\n", 0, {"s:1: unknown command \"" + mark + "mode\""}},
        {"mode online\n" + mark + "match-start\n", 1, {"s:2: unknown command \"" + mark + "match-start\""}},
    };
    for (const Case& c : cases) {
        EventBus events;
        const ParseResult parsed = parseScenario(c.text, "s", events);
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
        EXPECT_EQ(parsed.script.steps.size(), c.steps) << c.text;
    }
}

// The parser follows which plug-ins are loaded line by line, starting with all of them loaded, so
// load, unload and reload are refused by that state as well as by their form, and so are show
// page, hover and page while nothing is loaded.
TEST(ScenarioParser, LoadUnloadAndReloadFollowWhichPluginsAreLoaded) {
    struct Case {
        std::vector<std::string> plugins;  // as the command line gives them; none: one of unknown name
        std::string text;
        std::vector<std::string> errors;
    };
    // Names are matched exactly, case included, so quellix is unknown, and an unknown name is
    // answered with the known ones in the order given; with no names given, messages speak of the
    // plug-in and list nothing.
    const std::vector<std::string> two{"Quellix", "HelloPlugin"};
    const std::vector<Case> cases{
        {{}, "unload\nload\nunload\nload\nshow page\n", {}},
        {{}, "unload\nunload\n", {"s:2: unload: the plug-in is not loaded"}},
        {{}, "unload\nshow page\nset render_Enable 1\n", {"s:2: show page: the plug-in is not loaded"}},
        {{}, "unload\nhover \"Drag Mode\"\nshow hover\n", {"s:2: hover: the plug-in is not loaded"}},
        {{}, "unload now\nload\n",
         {"s:1: unload: there is no plug-in named now", "s:2: load: the plug-in is already loaded"}},
        {{"Quellix"}, "unload Quellix\nload\nunload\nload Quellix\n", {}},
        {two, "unload Quellix\nshow page\nload Quellix\nunload\nload\nunload HelloPlugin\nload\n", {}},
        {two, "unload HelloPlugin\nunload HelloPlugin\nunload\nload Quellix\n",
         {"s:2: unload: HelloPlugin is not loaded"}},
        {two, "load Quellix\nload\n",
         {"s:1: load: Quellix is already loaded", "s:2: load: every plug-in is already loaded"}},
        {two, "unload\nunload\nshow page\nunload Quellix\n",
         {"s:2: unload: no plug-in is loaded", "s:3: show page: no plug-in is loaded",
          "s:4: unload: Quellix is not loaded"}},
        {two, "reload\nreload Quellix\nunload Quellix\nreload\nreload HelloPlugin\npage \"Hello\"\n", {}},
        {two, "unload\nreload\nreload Quellix\npage \"Quellix\"\nload\nreload Trends\nreload Quellix HelloPlugin\n",
         {"s:2: reload: no plug-in is loaded", "s:3: reload: Quellix is not loaded", "s:4: page: no plug-in is loaded",
          "s:6: reload: there is no plug-in named Trends; the plug-ins are Quellix, HelloPlugin",
          "s:7: reload takes at most one plug-in name"}},
        {{}, "page\npage Quellix\npage \"\"\npage \"Quellix\" now\n",
         {"s:1: page needs a page's title in double quotes, e.g. page \"Quellix\"",
          "s:2: page needs a page's title in double quotes, e.g. page \"Quellix\"",
          "s:3: page needs a page's title in double quotes, e.g. page \"Quellix\"",
          "s:4: page needs a page's title in double quotes, e.g. page \"Quellix\""}},
        {two, "unload Trends\nload quellix\nunload Quellix HelloPlugin\n",
         {"s:1: unload: there is no plug-in named Trends; the plug-ins are Quellix, HelloPlugin",
          "s:2: load: there is no plug-in named quellix; the plug-ins are Quellix, HelloPlugin",
          "s:3: unload takes at most one plug-in name"}},
    };
    for (const Case& c : cases) {
        EventBus events;
        EXPECT_EQ(parseScenario(c.text, "s", events, c.plugins).errors, c.errors) << c.text;
    }

    // A named command carries its plug-in; a bare one stands for all of them.
    EventBus events;
    const ParseResult parsed = parseScenario("unload HelloPlugin\nunload\nload\nload Quellix\n", "s", events, two);
    ASSERT_EQ(parsed.errors, std::vector<std::string>{"s:4: load: Quellix is already loaded"});
    ASSERT_EQ(parsed.script.steps.size(), 3u);
    EXPECT_EQ(std::get<Unload>(parsed.script.steps[0].command).plugin, "HelloPlugin");
    EXPECT_EQ(std::get<Unload>(parsed.script.steps[1].command).plugin, "");
    EXPECT_EQ(std::get<Load>(parsed.script.steps[2].command).plugin, "");
    // The bus and plug-in list are reused, and this parse starts again with every plug-in loaded,
    // which is why reload HelloPlugin on its first line is accepted.
    const ParseResult reloads = parseScenario("reload HelloPlugin\nreload\n", "s", events, two);
    ASSERT_EQ(reloads.script.steps.size(), 2u);
    EXPECT_EQ(std::get<Reload>(reloads.script.steps[0].command).plugin, "HelloPlugin");
    EXPECT_EQ(std::get<Reload>(reloads.script.steps[1].command).plugin, "");
}

}  // namespace
