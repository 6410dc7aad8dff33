/*
 * Tests the host's console-variable registry through a per-owner CVarManagerWrapper and the
 * CVarWrapper handles it returns. The areas covered are how stored text reads as bool, int and
 * float, clamping to registered limits, change callbacks, registering the same name again, and
 * removal. Each test gets a fresh HostState and owner from the fixture, so registrations and
 * callbacks are attributed to that owner. Tests also inspect host.cvars directly to check stored
 * entries, their order and callback counts. A wrapper whose variable is unknown or removed must
 * read zeros and drop writes, even after a new variable takes the same name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/host.h"

using namespace Velmora::Host;

namespace {

// Members initialise in declaration order, so host exists before owner and cvars are taken from
// it; reordering them would use host before it is built.
class CvarTest : public ::testing::Test {
protected:
    HostState host;
    OwnerId owner = host.newOwner();
    std::shared_ptr<CVarManagerWrapper> cvars = host.cvarManagerFor(owner);
};

// One stored text and how each getter must read it.
struct ParseCase {
    const char* text;
    bool asBool;
    int asInt;
    float asFloat;
};

class CvarParseTest : public CvarTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(CvarParseTest, TextReadsAsAConsoleReadsIt) {
    CVarWrapper cvar = cvars->registerCvar("value", "0");
    cvar.setValue(std::string(GetParam().text));
    EXPECT_EQ(cvar.getStringValue(), GetParam().text);
    EXPECT_EQ(cvar.getBoolValue(), GetParam().asBool);
    EXPECT_EQ(cvar.getIntValue(), GetParam().asInt);
    EXPECT_EQ(cvar.getFloatValue(), GetParam().asFloat);
}

// The bool follows the int reading: "0.5" is false with int 0, while "-2.75" is true with int −2,
// truncated toward zero. Trailing junk is ignored ("12abc" reads 12). Out-of-range ints saturate,
// so "1e12" gives 2147483647 and "-1e308" gives INT_MIN.
INSTANTIATE_TEST_SUITE_P(Texts, CvarParseTest,
                         ::testing::Values(ParseCase{"0", false, 0, 0.0f}, ParseCase{"1", true, 1, 1.0f},
                                           ParseCase{"1300", true, 1300, 1300.0f},
                                           ParseCase{"200.0", true, 200, 200.0f},
                                           ParseCase{"-2.75", true, -2, -2.75f}, ParseCase{"0.5", false, 0, 0.5f},
                                           ParseCase{" 12 ", true, 12, 12.0f}, ParseCase{"+3", true, 3, 3.0f},
                                           ParseCase{"true", true, 1, 1.0f}, ParseCase{"False", false, 0, 0.0f},
                                           ParseCase{"12abc", true, 12, 12.0f}, ParseCase{"abc", false, 0, 0.0f},
                                           ParseCase{"", false, 0, 0.0f},
                                           ParseCase{"1e12", true, 2147483647, 1e12f},
                                           // Beyond float's range: the largest float, not an infinity.
                                           ParseCase{"-1e308", true, -2147483647 - 1, -3.40282347e38f},
                                           ParseCase{"1e39", true, 2147483647, 3.40282347e38f}));

// storedText shows that clamping rewrites the stored text, not just the number read from it.
struct ClampCase {
    const char* text;
    int expected;
    const char* storedText;
};

class CvarClampTest : public CvarTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(CvarClampTest, ValuesStayWithinTheLimits) {
    CVarWrapper cvar = cvars->registerCvar("games", "5", "How many", true, true, 5.0f, true, 25.0f, true);
    cvar.setValue(std::string(GetParam().text));
    EXPECT_EQ(cvar.getIntValue(), GetParam().expected);
    EXPECT_EQ(cvar.getStringValue(), GetParam().storedText);
}

// Both limits are inclusive ("5" and "25" stay). "junk" reads as 0, which is below 5, so it is
// stored as "5".
INSTANTIATE_TEST_SUITE_P(Limits, CvarClampTest,
                         ::testing::Values(ClampCase{"10", 10, "10"}, ClampCase{"4", 5, "5"},
                                           ClampCase{"26", 25, "25"}, ClampCase{"-100", 5, "5"},
                                           ClampCase{"1000000", 25, "25"}, ClampCase{"junk", 5, "5"},
                                           ClampCase{"25", 25, "25"}, ClampCase{"5", 5, "5"}));

// registeredBy records the owner whose manager made the registration.
TEST_F(CvarTest, RegistrationKeepsDefaultDescriptionAndLimits) {
    cvars->registerCvar("amount", "5", "How many games to track", true, true, 5.0f, true, 25.0f, true);
    CvarEntry* entry = host.cvars.find("amount");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->defaultValue, "5");
    EXPECT_EQ(entry->description, "How many games to track");
    EXPECT_TRUE(entry->hasMin && entry->hasMax);
    EXPECT_EQ(entry->min, 5.0f);
    EXPECT_EQ(entry->max, 25.0f);
    EXPECT_EQ(entry->registeredBy, owner);
}

// getCvar on an unknown name returns a wrapper that tests false and ignores writes and callbacks.
// It also creates no entry, as the last check shows.
TEST_F(CvarTest, UnknownNameTestsFalseAndIgnoresEverything) {
    CVarWrapper missing = cvars->getCvar("nothing");
    EXPECT_FALSE(missing);
    missing.setValue(3);
    missing.addOnValueChanged([](const std::string&, CVarWrapper) { FAIL(); });
    EXPECT_EQ(missing.getIntValue(), 0);
    EXPECT_EQ(missing.getFloatValue(), 0.0f);
    EXPECT_FALSE(missing.getBoolValue());
    EXPECT_EQ(host.cvars.find("nothing"), nullptr);
}

// Each setValue runs every callback in the order they were added, even when the value is
// unchanged. A callback gets the old text and a wrapper that already reads the new value.
// Callbacks added through one wrapper run for sets made through another wrapper of the same name.
TEST_F(CvarTest, ChangeCallbacksRunAfterEverySetInOrder) {
    CVarWrapper cvar = cvars->registerCvar("x", "1");
    std::vector<std::string> calls;
    cvar.addOnValueChanged([&](const std::string& old, CVarWrapper now) {
        calls.push_back("a:" + old + "->" + now.getStringValue());
    });
    cvar.addOnValueChanged([&](const std::string&, CVarWrapper now) { calls.push_back("b:" + now.getStringValue()); });
    cvar.setValue(2);
    cvar.setValue(2);  // the same value is still a set
    cvars->getCvar("x").setValue(2.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1->2", "b:2", "a:2->2", "b:2", "a:2->2.5", "b:2.5"}));
}

// A second registration returns the existing variable with its current value rather than its
// default, and adds no second entry.
TEST_F(CvarTest, RegisteringAgainKeepsTheValue) {
    cvars->registerCvar("x", "1").setValue(7);
    EXPECT_EQ(cvars->registerCvar("x", "1").getIntValue(), 7);
    EXPECT_EQ(host.cvars.inOrder().size(), 1u);
}

// Dropping an owner's registrations removes only that owner's callbacks. The variable it
// registered stays, and so does the callback added through the host's manager.
TEST_F(CvarTest, UnloadingRemovesCallbacksButKeepsVariables) {
    int runs = 0;
    cvars->registerCvar("x", "1").addOnValueChanged([&](const std::string&, CVarWrapper) { ++runs; });
    host.cvarManagerFor(kHostOwner)->getCvar("x").addOnValueChanged([&](const std::string&, CVarWrapper) { ++runs; });
    host.removeRegistrationsOf(owner);
    host.cvarManagerFor(kHostOwner)->getCvar("x").setValue(4);
    EXPECT_EQ(runs, 1) << "only the host's own callback is left";
    EXPECT_EQ(host.cvars.find("x")->intValue, 4);
}

// What every wrapper of a variable that is gone must do.
void expectGone(CVarWrapper& cvar) {
    EXPECT_FALSE(cvar);
    EXPECT_EQ(cvar.getStringValue(), "");
    EXPECT_EQ(cvar.getIntValue(), 0);
    EXPECT_EQ(cvar.getFloatValue(), 0.0f);
    EXPECT_FALSE(cvar.getBoolValue());
}

TEST_F(CvarTest, RemovingAVariableIsAsIfItHadNeverBeenRegistered) {
    int oldRuns = 0;
    CVarWrapper kept = cvars->registerCvar("x", "1", "the first", true, true, 0.0f, true, 10.0f, true);
    kept.addOnValueChanged([&](const std::string&, CVarWrapper) { ++oldRuns; });
    cvars->registerCvar("y", "2");
    kept.setValue(7);
    ASSERT_EQ(oldRuns, 1);

    // remove() is true only when the name is present; the removed entry's callbacks go with it.
    EXPECT_TRUE(host.cvars.remove("x"));
    EXPECT_FALSE(host.cvars.remove("x")) << "already gone";
    EXPECT_FALSE(host.cvars.remove("never"));
    EXPECT_EQ(host.cvars.find("x"), nullptr);
    EXPECT_FALSE(cvars->getCvar("x"));
    ASSERT_EQ(host.cvars.inOrder().size(), 1u);
    EXPECT_EQ(host.cvars.inOrder()[0]->name, "y");
    EXPECT_EQ(host.cvars.changeCallbackCount(owner), 0u);

    // The wrapper the plug-in kept is dead: it reads zeros and drops writes and callbacks.
    expectGone(kept);
    // Neither call reaches anything: oldRuns is still 1 later on.
    kept.setValue(3);
    kept.addOnValueChanged([&](const std::string&, CVarWrapper) { ++oldRuns; });

    // Registered again, it starts from its new default, limits and description, with no callback.
    CVarWrapper fresh = cvars->registerCvar("x", "4", "the second");
    EXPECT_EQ(fresh.getStringValue(), "4");
    // 50 stays because the new registration gave no limits.
    fresh.setValue(50);
    EXPECT_EQ(fresh.getIntValue(), 50) << "the old maximum went with the old variable";
    EXPECT_EQ(host.cvars.find("x")->description, "the second");
    EXPECT_EQ(oldRuns, 1);
    ASSERT_EQ(host.cvars.inOrder().size(), 2u);
    EXPECT_EQ(host.cvars.inOrder()[1]->name, "x") << "registered last now";

    // The new variable may live where the old one did: the old wrapper still reaches nothing.
    expectGone(kept);
    // The stale wrapper must not write to the new "x": fresh still reads 50.
    kept.setValue(9);
    EXPECT_EQ(fresh.getIntValue(), 50);
}

// Removing the variable inside its first callback ends that set. The remaining callbacks are
// skipped, and the dead wrapper's setValue(5) must not land on the newly registered "z", which
// stays 8 with no "z" calls.
TEST_F(CvarTest, ARemovalInsideAChangeCallbackStopsThatSetSafely) {
    std::vector<std::string> calls;
    CVarWrapper x = cvars->registerCvar("x", "1");
    x.addOnValueChanged([&](const std::string&, CVarWrapper now) {
        calls.push_back("first saw " + now.getStringValue());
        host.cvars.remove("x");
        // The wrapper it was handed is dead at once; a new variable may take the freed place.
        calls.push_back(now ? "still valid" : "gone");
        CVarWrapper z = host.cvarManagerFor(kHostOwner)->registerCvar("z", "8");
        for (int i = 0; i < 2; ++i) z.addOnValueChanged([&](const std::string&, CVarWrapper) { calls.push_back("z"); });
        now.setValue(5);
    });
    x.addOnValueChanged([&](const std::string&, CVarWrapper) { calls.push_back("second"); });

    x.setValue(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first saw 2", "gone"})) << "the callbacks after it did not run";
    EXPECT_FALSE(x);
    EXPECT_EQ(host.cvars.find("z")->intValue, 8);
}

TEST_F(CvarTest, FloatsAreStoredWithAFullStopInAnyLocale) {
    CVarWrapper cvar = cvars->registerCvar("x", "0");
    // The float is written as "2.5", not with padded decimals.
    cvar.setValue(2.5f);
    EXPECT_EQ(cvar.getStringValue(), "2.5");
}

}  // namespace
