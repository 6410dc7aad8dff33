// The host's wall in pluginsdk: what a plug-in throws out of a hook, a
// drawable or a change callback stops there, and the plug-in is off at once.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/host.h"

using namespace Velmora::Host;

namespace {

const std::string kEvent = "Function TAGame.Car_TA.SetVehicleInput";

std::string faultLine(const std::string& plugin, const std::string& callback, const std::string& text) {
    return "Plug-in \"" + plugin + "\" threw from " + callback + ": " + text +
           ". The host no longer calls it and unloads it.";
}

// Two plug-ins and the host, each with a hook, a drawable and a change
// callback that note when they run; the first plug-in's can be made to throw.
class HostWallTest : public ::testing::Test {
protected:
    HostWallTest() {
        variable = host.cvarManagerFor(kHostOwner)->registerCvar("shared_value", "0");
        registerAll(faulty, "faulty");
        registerAll(other, "other");
        registerAll(kHostOwner, "host");
    }

    // A hook (plain and with a caller), a drawable and a change callback of `owner`, as the plug-in makes them.
    void registerAll(OwnerId owner, const std::string& who) {
        auto game = host.gameWrapperFor(owner);
        game->HookEvent(kEvent, [this, who](const std::string&) { run(who + " hook"); });
        game->HookEventWithCallerPost<ActorWrapper>(
            kEvent, [this, who](ActorWrapper, void*, const std::string&) { run(who + " caller hook"); });
        game->RegisterDrawable([this, who](CanvasWrapper) { run(who + " drawable"); });
        host.cvarManagerFor(owner)->getCvar("shared_value").addOnValueChanged(
            [this, who](const std::string&, CVarWrapper) { run(who + " change callback"); });
    }

    void run(const std::string& call) {
        ran.push_back(call);
        if (call == throwAt) throw std::runtime_error("broken " + call);
    }

    void fireEvent() { host.events.fire(kEvent); }
    void frame() { host.renderFrame(); }
    void setValue() { variable.setValue(std::string("1")); }

    HostState host;
    OwnerId faulty = host.newOwner("Faulty");
    OwnerId other = host.newOwner("Other");
    CVarWrapper variable;
    std::vector<std::string> ran;
    std::string throwAt;
};

enum class Trigger { Event, Frame, SetValue };

struct FaultCase {
    std::string name;
    std::string throwAt;
    Trigger trigger;
    std::string callback;
    std::vector<std::string> ranAtTheFault;  // the faulty one's later registration is not among them
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class HostWallFaultTest : public HostWallTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HostWallFaultTest, OneLineThenNothingOfThePluginRunsWhileTheOthersGoOn) {
    const FaultCase& c = GetParam();
    throwAt = c.throwAt;
    switch (c.trigger) {
        case Trigger::Event: fireEvent(); break;
        case Trigger::Frame: frame(); break;
        case Trigger::SetValue: setValue(); break;
    }
    EXPECT_EQ(ran, c.ranAtTheFault);
    const std::string line = faultLine("Faulty", c.callback, "broken " + c.throwAt);
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{line});
    EXPECT_TRUE(host.isFaulty(faulty));
    EXPECT_FALSE(host.isFaulty(other));
    EXPECT_EQ(host.takeFaults(), std::vector<std::string>{line});
    EXPECT_TRUE(host.takeFaults().empty()) << "each fault is handed over once";

    // From now on none of its registrations runs, of any kind; the others' do.
    ran.clear();
    fireEvent();
    frame();
    setValue();
    EXPECT_EQ(ran, (std::vector<std::string>{"other hook", "other caller hook", "host hook", "host caller hook",
                                             "other drawable", "host drawable", "other change callback",
                                             "host change callback"}));
    EXPECT_EQ(host.console.lines().size(), 1u);

    // What it still registers (it may be running when the fault hits it) is dropped.
    registerAll(faulty, "late");
    ran.clear();
    fireEvent();
    frame();
    setValue();
    EXPECT_EQ(ran.size(), 8u) << ::testing::PrintToString(ran);

    // Its registrations go when the host unloads it; a new identity starts clean.
    host.removeRegistrationsOf(faulty);
    host.forgetOwner(faulty);
    EXPECT_FALSE(host.isFaulty(faulty));
    EXPECT_EQ(host.events.hookCount(faulty), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, HostWallFaultTest,
    ::testing::Values(
        FaultCase{"Hook", "faulty hook", Trigger::Event, "hook \"" + kEvent + "\"",
                  {"faulty hook", "other hook", "other caller hook", "host hook", "host caller hook"}},
        FaultCase{"CallerHook", "faulty caller hook", Trigger::Event,
                  "hook \"" + kEvent + "\"",
                  {"faulty hook", "faulty caller hook", "other hook", "other caller hook", "host hook",
                   "host caller hook"}},
        FaultCase{"Drawable", "faulty drawable", Trigger::Frame, "drawable",
                  {"faulty drawable", "other drawable", "host drawable"}},
        FaultCase{"ChangeCallback", "faulty change callback", Trigger::SetValue,
                  "change callback of \"shared_value\"",
                  {"faulty change callback", "other change callback", "host change callback"}}),
    [](const auto& test) { return test.param.name; });

TEST_F(HostWallTest, AFaultInsideANestedCallStopsTheRestOfTheOuterFiring) {
    // A plug-in's hook sets a variable, and its own change callback throws
    // there: its caller hook, later in the same firing, must not run.
    const OwnerId nested = host.newOwner("Nested");
    auto game = host.gameWrapperFor(nested);
    game->HookEvent(kEvent, [this](const std::string&) {
        run("nested hook");
        setValue();
        run("nested hook goes on");
    });
    game->HookEventWithCallerPost<ActorWrapper>(
        kEvent, [this](ActorWrapper, void*, const std::string&) { run("nested caller hook"); });
    host.cvarManagerFor(nested)->getCvar("shared_value").addOnValueChanged(
        [this](const std::string&, CVarWrapper) { run("nested change callback"); });
    throwAt = "nested change callback";
    fireEvent();
    EXPECT_EQ(ran, (std::vector<std::string>{"faulty hook", "faulty caller hook", "other hook", "other caller hook",
                                             "host hook", "host caller hook", "nested hook", "faulty change callback",
                                             "other change callback", "host change callback",
                                             "nested change callback", "nested hook goes on"}));
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{faultLine("Nested", "change callback of \"shared_value\"",
                                                                       "broken nested change callback")});
}

TEST_F(HostWallTest, TheHostsOwnRegistrationsAreNotBehindTheWall) {
    throwAt = "host hook";
    EXPECT_THROW(fireEvent(), std::runtime_error);
    EXPECT_TRUE(host.console.lines().empty());

    // A bus or list of its own has no wall either.
    EventBus bus;
    bus.hook(bus.intern("e"), 7, HookKind::Plain, [](std::uintptr_t, void*, const std::string&) { throw 1; });
    EXPECT_THROW(bus.fire("e"), int);
    DrawableList drawables;
    drawables.add(7, [](CanvasWrapper) { throw 2; });
    Canvas canvas;
    EXPECT_THROW(drawables.drawAll(canvas), int);
}

struct TextCase {
    std::string name;
    std::function<void()> thrower;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FaultTextTest, TheLineQuotesTheExceptionOnOneBoundedLine) {
    HostState host;
    const OwnerId named = host.newOwner("Named");
    const OwnerId unnamed = host.newOwner();
    for (const OwnerId owner : {named, unnamed}) {
        host.gameWrapperFor(owner)->RegisterDrawable([thrower = GetParam().thrower](CanvasWrapper) { thrower(); });
    }
    host.renderFrame();
    EXPECT_EQ(host.console.lines(),
              (std::vector<std::string>{faultLine("Named", "drawable", GetParam().text),
                                        faultLine("plug-in " + std::to_string(unnamed), "drawable", GetParam().text)}));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, FaultTextTest,
    ::testing::Values(
        TextCase{"StdException", [] { throw std::out_of_range("index 7"); }, "index 7"},
        TextCase{"NotAStdException", [] { throw 42; }, "an exception of type int, not a std::exception"},
        TextCase{"NoMessage", [] { throw std::runtime_error(""); }, "an exception with no message"},
        TextCase{"LineBreaks", [] { throw std::runtime_error("one\ntwo\r\tthree"); }, "one two  three"},
        TextCase{"LongMessage", [] { throw std::runtime_error(std::string(1000, 'x')); }, std::string(300, 'x') + "..."},
        // "é" is two bytes; the cut at 300 would fall between them.
        TextCase{"CutBetweenCharacters", [] { throw std::runtime_error(std::string(299, 'x') + "\xC3\xA9" + "yz"); },
                 std::string(299, 'x') + "..."}),
    [](const auto& test) { return test.param.name; });

}  // namespace
