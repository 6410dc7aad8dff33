// The loader against the real Quellix.so, loaded the way a host loads it.
#include "sim/loader/plugin_loader.h"
#include "support/build_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/Quellix.h"
#include "support/fault_site.h"
#include "support/temp_dir.h"
#include "velmora/host.h"

using Velmora::Host::HookKind;
using Velmora::Host::HostState;
using Velmora::Plugin::PluginSettingsWindow;
using Velmora::Plugin::VelmoraPlugin;
using Velmora::Sim::PluginLoader;

namespace {

// Every test opens the library at the path the build reports, so the loader and a test's own
// dlopen both see the same file.
std::string quellixPath() {
    return builtPluginPath();
}

// Each test gets a fresh HostState and a loader bound to it. host is declared before loader, so it
// exists when the loader is built from it and outlives the loader when the fixture is torn down.
class PluginLoaderTest : public ::testing::Test {
protected:
    // load returns "" on success and a one-line reason on refusal, as the refusal tests check.
    void loadQuellix() {
        ASSERT_EQ(loader.load(quellixPath()), "");
        ASSERT_TRUE(loader.isLoaded());
    }

    // The plug-in's object seen as what it is: the library's Quellix has this layout.
    Quellix& quellix() { return static_cast<Quellix&>(*loader.plugin().object); }
    // The owner id the host gave this load. Every hook, drawable and change callback is filed
    // under it, and a second load gets a new one.
    Velmora::Host::OwnerId owner() const { return loader.plugin().owner; }

    // Console, variables, events, drawables and canvas all live here, so a test reads the
    // plug-in's effects straight from the host.
    HostState host;
    PluginLoader loader{host};
};

// The record is the host's copy of the library's exports: the numeric fields as they are, and the
// labels as strings. Its API version 95 is the one the refusal tests say the loader wants.
TEST_F(PluginLoaderTest, LoadReadsTheRecordAndFindsTheSettingsSide) {
    loadQuellix();
    const auto& copied = loader.plugin().record;
    const auto& record = copied.fields;
    EXPECT_EQ(record.hostApiVersion, 95);
    EXPECT_EQ(record.reserved0, 0);
    EXPECT_EQ(copied.classLabel, "Quellix");
    EXPECT_EQ(copied.displayName, "Tracks Boost");
    EXPECT_EQ(copied.versionLabel, "1.0.0.721");
    EXPECT_EQ(record.kindFlags, 1);
    EXPECT_EQ(record.reserved1, 0);
    ASSERT_TRUE(copied.sourceFile);
    EXPECT_TRUE(copied.sourceFile->ends_with("Quellix.cpp")) << *copied.sourceFile;

    // The host's copy is the object the library publishes, with both host pointers set.
    EXPECT_EQ(loader.plugin().object.get(), record.createEntry()->get());
    // Both host pointers carry the load's owner id, so whatever the plug-in registers through them
    // is filed under it and removed with it on unload.
    EXPECT_EQ(quellix().cvarManagerPtr->owner(), owner());
    EXPECT_EQ(quellix().gameWrapperPtr->owner(), owner());

    // settingsWindow is the same object seen through its PluginSettingsWindow base. The
    // static_cast adjusts the address to that base, so the compare checks the base subobject and
    // not just the allocation.
    ASSERT_NE(loader.plugin().settingsWindow, nullptr);
    EXPECT_EQ(loader.plugin().settingsWindow.get(), static_cast<PluginSettingsWindow*>(&quellix()));
    EXPECT_EQ(loader.plugin().settingsWindow->settingsPageTitle(), "Quellix");
}

TEST_F(PluginLoaderTest, OnLoadWritesOneLineAndMakesEveryRegistration) {
    loadQuellix();
    // onLoad writes exactly one console line, and nothing else reaches the console while loading.
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{"Quellix loaded!!"});

    // One expected registration. changeCallbacks counts the callbacks attached to that variable.
    struct Variable {
        std::string name, defaultValue, description;
        bool hasMin;
        float min;
        bool hasMax;
        float max;
        std::size_t changeCallbacks;
    };
    // Listed in registration order, which inOrder keeps. Only the last four have a callback each,
    // so 1+1+1+1 gives the 4 checked below.
    const std::vector<Variable> expected{
        {"overlayXPosition", "1300", "Set the postion of the overlay on the x axis", false, 0, false, 0, 0},
        {"overlayYPosition", "900", "Set the position of the overlay on the y axis", false, 0, false, 0, 0},
        {"overlayScale", "2", "Sets the scale of the overlay", false, 0, false, 0, 0},
        {"cool_distance", "200.0", "Distance to place the ball above", false, 0, false, 0, 0},
        {"amountOfGamesToTrack", "5", "How many games to track", true, 5, true, 25, 1},
        {"render_Enable", "0", "Enables on screen stats", false, 0, false, 0, 1},
        {"boostStats_Enable", "0", "Enables on screen Boost stats", false, 0, false, 0, 1},
        {"padStats_Enable", "0", "Enables on screen Boost Pad stats", false, 0, false, 0, 1},
    };
    const auto& variables = host.cvars.inOrder();
    ASSERT_EQ(variables.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(variables[i]->name, expected[i].name);
        EXPECT_EQ(variables[i]->defaultValue, expected[i].defaultValue);
        // text equals the default only because nothing has set the variable yet.
        EXPECT_EQ(variables[i]->text, expected[i].defaultValue);
        EXPECT_EQ(variables[i]->description, expected[i].description);
        EXPECT_EQ(variables[i]->hasMin, expected[i].hasMin);
        EXPECT_EQ(variables[i]->min, expected[i].min);
        EXPECT_EQ(variables[i]->hasMax, expected[i].hasMax);
        EXPECT_EQ(variables[i]->max, expected[i].max);
        EXPECT_TRUE(variables[i]->searchable);
        EXPECT_TRUE(variables[i]->saveToConfig);
        EXPECT_EQ(variables[i]->registeredBy, owner());
        EXPECT_EQ(variables[i]->changeCallbacks.size(), expected[i].changeCallbacks);
    }
    // The per-owner total must agree with the per-variable counts above. No callback is attached
    // elsewhere under this owner.
    EXPECT_EQ(host.cvars.changeCallbackCount(owner()), 4u);

    // Hooks in the order registered, each with the kind of caller it asked for. The same event
    // name may be hooked by other owners without clashing.
    const std::vector<std::pair<HookKind, std::string>> expectedHooks{
        {HookKind::ServerCaller, "Function TAGame.GFxHUD_TA.HandleStatEvent"},
        {HookKind::Plain, "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState"},
        {HookKind::ActorCaller, "Function TAGame.VehiclePickup_TA.EventPickedUp"},
        {HookKind::Plain, "Function TAGame.GameEvent_Soccar_TA.EventMatchEnded"},
        {HookKind::Plain, "Function TAGame.GFxData_MainMenu_TA.MainMenuAdded"},
        {HookKind::Plain, "Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged"},
        {HookKind::Plain, "Function GameEvent_Soccar_TA.Countdown.BeginState"},
        {HookKind::Plain, "Function TAGame.Car_TA.SetVehicleInput"},
    };
    const auto hooks = host.events.hooksInOrder();
    ASSERT_EQ(hooks.size(), expectedHooks.size());
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        EXPECT_EQ(hooks[i].owner, owner()) << i;
        EXPECT_EQ(hooks[i].kind, expectedHooks[i].first) << i;
        EXPECT_EQ(hooks[i].eventName, expectedHooks[i].second) << i;
    }
    // The plug-in registers a single drawable for its overlay.
    EXPECT_EQ(host.drawables.count(owner()), 1u);
}

// createEntry hands out the address of the library's own shared pointer, not a new one, so the
// host can share that object.
TEST_F(PluginLoaderTest, GetPluginAndDeleteMeFollowTheLifecycle) {
    loadQuellix();
    const auto& record = loader.plugin().record.fields;
    std::shared_ptr<VelmoraPlugin>* published = record.createEntry();
    EXPECT_EQ(record.createEntry(), published) << "one shared pointer for the life of the library";
    EXPECT_EQ(published->get(), loader.plugin().object.get()) << "a second getPlugin creates no object";
    // Three owners: the library's pointer, the loader's object pointer and its settingsWindow
    // pointer.
    EXPECT_EQ(published->use_count(), 3) << "the library, the host's copy and the settings side";

    // The host's copy keeps the object alive past deleteMe, with its state.
    host.cvars.set(*host.cvars.find("render_Enable"), "1");
    // Setting the variable ran its change callback, which is the only thing that moves
    // renderEnabled.
    ASSERT_TRUE(quellix().renderEnabled);
    // releaseEntry resets the library's pointer alone. The two host-side owners remain, so the
    // count drops from 3 to 2 and the object lives on.
    record.releaseEntry();
    EXPECT_FALSE(*published);
    EXPECT_EQ(loader.plugin().object.use_count(), 2);
    // A reset of an already empty pointer does nothing.
    record.releaseEntry();  // nothing left to release
    EXPECT_FALSE(*published);
    EXPECT_TRUE(quellix().renderEnabled);

    // A fresh object, with every initial value and no host pointers.
    ASSERT_EQ(record.createEntry(), published);
    // After a release, createEntry builds a new object into the same published slot.
    ASSERT_TRUE(*published);
    ASSERT_NE(published->get(), loader.plugin().object.get());
    // Only the loader sets the host pointers, so an object from a bare createEntry has none, and
    // every other member shows its initial value.
    const Quellix& fresh = static_cast<const Quellix&>(**published);
    EXPECT_FALSE(fresh.cvarManagerPtr);
    EXPECT_FALSE(fresh.gameWrapperPtr);
    EXPECT_EQ(fresh.gamesToTrack, 5);
    EXPECT_TRUE(fresh.notBoosting);
    EXPECT_FALSE(fresh.renderEnabled);
    EXPECT_FALSE(fresh.boostStatsEnabled);
    EXPECT_FALSE(fresh.padStatsEnabled);
    EXPECT_FALSE(fresh.statsLoaded);
    EXPECT_FALSE(fresh.activationArmed);
    EXPECT_EQ(fresh.statsFileName, "QuellixStats.txt");
    // GameRecord{} is the value-initialised record, so the current game must have no data in it.
    EXPECT_EQ(fresh.currentGame, GameRecord{});
    EXPECT_TRUE(fresh.gameHistory.empty());
    // Unloading releases the new object as well as the loaded one.
}

// The entry points of a library that no host has called yet, opened as a host opens it.
TEST(PluginEntryPointsTest, AFreshLibraryCreatesOneObjectOnDemandAndReleasesItSafely) {
    // No fixture here: the library is opened with dlopen directly, so only its entry points run,
    // with no host around them.
    const std::string path = quellixPath();
    // RTLD_NOLOAD only finds a library that is already resident. Null here means the loaders of
    // earlier tests in this process closed their handles.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr) << "fresh: nothing has opened it";
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, as a host opens it.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // `exports` is a data symbol holding the record with the entry points, read through the same
    // PluginExports type the loader uses.
    const auto& record = *static_cast<const Velmora::Plugin::PluginExports*>(dlsym(library, "exports"));

    // With nothing created yet, releaseEntry has nothing to reset.
    record.releaseEntry();  // before any getPlugin: nothing to release
    record.releaseEntry();
    std::shared_ptr<VelmoraPlugin>* published = record.createEntry();
    ASSERT_NE(published, nullptr);
    ASSERT_TRUE(*published);
    VelmoraPlugin* const first = published->get();
    // No host took a copy, so the library's own pointer is the only owner.
    EXPECT_EQ(published->use_count(), 1) << "the library is the only owner";
    EXPECT_EQ(record.createEntry(), published);
    EXPECT_EQ(published->get(), first) << "a second getPlugin creates no object";
    EXPECT_EQ(published->use_count(), 1);

    // With the library the last owner, deleteMe destroys the object; again, it does nothing.
    {
        // Gone before the library is: its control block is the library's code.
        std::weak_ptr<VelmoraPlugin> watched = *published;
        // This release drops the last owner, so the object is destroyed at once, which watched
        // confirms.
        record.releaseEntry();
        EXPECT_FALSE(*published);
        EXPECT_TRUE(watched.expired());
        record.releaseEntry();
        EXPECT_FALSE(*published);
    }

    // getPlugin after deleteMe: a fresh object, at the same published address.
    EXPECT_EQ(record.createEntry(), published);
    // The slot is filled again, and the fresh object has defaults and no host pointers.
    ASSERT_TRUE(*published);
    EXPECT_EQ(static_cast<const Quellix&>(**published).gamesToTrack, 5);
    EXPECT_FALSE(static_cast<const Quellix&>(**published).cvarManagerPtr);
    // Released before dlclose, so the object's destructor and its control block run while the
    // library's code is still mapped.
    record.releaseEntry();
    // dlclose returns 0 on success, leaving the process as fresh as this test found it.
    EXPECT_EQ(dlclose(library), 0);
}

// Unload calls onUnload and drops everything filed under the owner, but the variables belong to
// the host and keep their values.
TEST_F(PluginLoaderTest, UnloadRemovesRegistrationsButKeepsVariables) {
    loadQuellix();
    const auto loadedOwner = owner();
    // A non-default value, to show that unloading keeps what the user set.
    host.cvars.set(*host.cvars.find("overlayScale"), "3");
    // Cleared so that the console shows only what unloading writes.
    host.console.clear();

    loader.unload();
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{"Quellix Out!"});
    EXPECT_EQ(host.events.hookCount(loadedOwner), 0u);
    EXPECT_EQ(host.drawables.count(loadedOwner), 0u);
    EXPECT_EQ(host.cvars.changeCallbackCount(loadedOwner), 0u);
    // All eight variables stay registered, with no owner left behind them.
    ASSERT_EQ(host.cvars.inOrder().size(), 8u);
    EXPECT_EQ(host.cvars.find("overlayScale")->text, "3");

    // Events and variable changes no longer reach anything.
    host.events.fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState");
    // The variable's callbacks were removed, so this set reaches no plug-in code.
    host.cvars.set(*host.cvars.find("render_Enable"), "1");
    // The one line is still "Quellix Out!": neither the fired event nor the set wrote anything.
    EXPECT_EQ(host.console.lines().size(), 1u);

    // A second unload with nothing loaded does nothing and calls no onUnload.
    loader.unload();  // harmless twice
    EXPECT_EQ(host.console.lines().size(), 1u);
}

TEST_F(PluginLoaderTest, LoadingAgainGivesAFreshObjectOverTheKeptVariables) {
    loadQuellix();
    const auto firstOwner = owner();
    // The callback sets renderEnabled, and the match-start hook clears notBoosting and writes
    // "Match Has Started".
    host.cvars.set(*host.cvars.find("render_Enable"), "1");
    host.events.fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState");
    ASSERT_TRUE(quellix().renderEnabled);
    ASSERT_FALSE(quellix().notBoosting);
    loader.unload();

    loadQuellix();
    // Every load gets a new owner id, so nothing of the first load can be mistaken for the second.
    EXPECT_NE(owner(), firstOwner);
    EXPECT_FALSE(quellix().renderEnabled) << "the mirror follows callbacks only, and none ran";
    EXPECT_TRUE(quellix().notBoosting);
    // The kept variable still says "1" while the new object says false: the two are linked only
    // through change callbacks.
    EXPECT_EQ(host.cvars.find("render_Enable")->text, "1");
    EXPECT_EQ(host.cvars.inOrder().size(), 8u);
    // Eight hooks under the new owner and eight in all, so none of the first load's hooks
    // survived.
    EXPECT_EQ(host.events.hookCount(owner()), 8u);
    EXPECT_EQ(host.events.hooksInOrder().size(), 8u);
    EXPECT_EQ(host.drawables.count(owner()), 1u);
    EXPECT_EQ(host.cvars.changeCallbackCount(owner()), 4u);
    EXPECT_EQ(host.console.lines(),
              (std::vector<std::string>{"Quellix loaded!!", "Match Has Started", "Quellix Out!", "Quellix loaded!!"}));

    // The new registrations reach the new object.
    host.cvars.set(*host.cvars.find("padStats_Enable"), "1");
    // Setting a variable now runs the new load's callback on the new object.
    EXPECT_TRUE(quellix().padStatsEnabled);
}

// Built without the library's entry points, so the only thing destroying the object is the delete
// through its second base.
TEST_F(PluginLoaderTest, DestroyingThroughTheSettingsSideRunsTheWholeDestructor) {
    auto* object = new Quellix;
    // Two fresh owners, so each host pointer is a distinct object the test can watch.
    object->gameWrapperPtr = host.gameWrapperFor(host.newOwner());
    object->cvarManagerPtr = host.cvarManagerFor(host.newOwner());
    // Thirty records, so that destroying the history has real work to do.
    object->gameHistory.assign(30, GameRecord{1, 2, 3.0, 'W'});
    const std::weak_ptr<GameWrapper> game = object->gameWrapperPtr;
    const std::weak_ptr<CVarManagerWrapper> cvars = object->cvarManagerPtr;

    // An implicit upcast to the second base.
    PluginSettingsWindow* side = object;
    // The second base sits at a different address. The delete must go through a virtual destructor
    // to find the whole object, and the expired weak pointers show that the members were destroyed
    // too.
    ASSERT_NE(static_cast<void*>(side), static_cast<void*>(object)) << "the second base sits past the first";
    delete side;
    EXPECT_TRUE(game.expired());
    EXPECT_TRUE(cvars.expired());
}

// The fault fixture through the real loader: what it throws stops at the host's wall.
class PluginLoaderFaultTest : public PluginLoaderTest {
protected:
    // The match-start event. The fixture hooks it, and the host's own test hook shares it.
    static constexpr const char* kMatchStart = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";

    // FIXTURE_FAULTY is a library path supplied by the build, like the other FIXTURE_ macros.
    void loadFixture() {
        ASSERT_EQ(loader.load(FIXTURE_FAULTY), "");
        ASSERT_TRUE(loader.isLoaded());
    }
    // The fixture reads fault_site to choose where to throw. The variable exists only once the
    // fixture has been loaded into this host.
    void setSite(const std::string& site) { host.cvars.set(*host.cvars.find("fault_site"), site); }
    // Returns the console so far and clears it, so each check sees only the lines written since
    // the last call.
    std::vector<std::string> takeConsole() {
        std::vector<std::string> lines = host.console.lines();
        host.console.clear();
        return lines;
    }
};

// Each case starts a new host, since the fault must hit during load itself.
TEST(PluginLoaderStartFaultTest, AThrowWhileStartingIsAFaultAndUnloadsAtOnce) {
    struct Case {
        std::string site;
        std::vector<std::string> console;
        std::string fault;
    };
    // The expected fault line for a site and message. The same text appears on the console and in
    // the host's fault list.
    const std::string createFault = fixtureFault("createEntry", "fixture fault in createEntry");
    const std::string loadFault = fixtureFault("onLoad", "fixture fault in onLoad");
    // A throw in createEntry comes before onLoad, so there is nothing to undo. A throw in onLoad
    // is followed by onUnload and releaseEntry, which take down a half-started plug-in.
    const std::vector<Case> cases{
        {"createEntry", {createFault}, createFault},
        {"onLoad", {"fixture: onLoad", loadFault, "fixture: onUnload", "fixture: releaseEntry"}, loadFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        HostState host;
        PluginLoader loader(host);
        {
            // The fault site is in force only for the duration of this load.
            const FaultSite site(c.site);
            // A throw is a fault, not a refusal, so load still returns "".
            EXPECT_EQ(loader.load(FIXTURE_FAULTY), "") << "not refused: it is a plug-in, a faulty one";
        }
        EXPECT_FALSE(loader.isLoaded());
        EXPECT_EQ(host.console.lines(), c.console);
        // takeFaults returns the recorded faults and empties the list, which is why the healthy
        // reload below finds none.
        EXPECT_EQ(host.takeFaults(), std::vector<std::string>{c.fault});
        // Nothing the failed start registered remains.
        EXPECT_TRUE(host.events.hooksInOrder().empty());

        // Loading again starts it afresh (the variable that chose the site stays: it is set back first).
        if (auto* site = host.cvars.find("fault_site")) host.cvars.set(*site, "none");
        // Cleared so that only the reload's lines are compared.
        host.console.clear();
        ASSERT_EQ(loader.load(FIXTURE_FAULTY), "");
        ASSERT_TRUE(loader.isLoaded());
        EXPECT_EQ(host.console.lines(), std::vector<std::string>{"fixture: onLoad"});
        // A healthy fixture registers two hooks.
        EXPECT_EQ(host.events.hookCount(loader.plugin().owner), 2u);
        loader.unload();
        EXPECT_TRUE(host.takeFaults().empty());
    }
}

TEST_F(PluginLoaderFaultTest, AFaultyHookStopsThePluginAtOnceWhileTheHostsOwnHooksGoOn) {
    loadFixture();
    const Velmora::Host::OwnerId fixture = owner();
    int hostRuns = 0;
    // A hook registered under the host's own owner, on the same event as the fixture's.
    host.gameWrapperFor(Velmora::Host::kHostOwner)->HookEvent(kMatchStart, [&](const std::string&) { ++hostRuns; });
    setSite("hook");
    // unloadIfFaulty returns false and leaves the plug-in in place when it has no recorded fault.
    EXPECT_FALSE(loader.unloadIfFaulty()) << "a healthy plug-in stays";
    takeConsole();

    // The fixture's first hook throws. The host catches the throw and skips the fixture's
    // remaining hooks, but runs its own.
    host.events.fire(kMatchStart);
    const std::string fault = fixtureFault("hook \"" + std::string(kMatchStart) + "\"", "fixture fault in hook");
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"fixture: hook", fault})) << "its second hook did not run";
    EXPECT_EQ(hostRuns, 1);
    EXPECT_TRUE(loader.isLoaded()) << "unloaded at the host's next safe point, not inside the firing";
    // Once faulty, the plug-in's page is not called, and its title reads "".
    EXPECT_EQ(loader.plugin().page->settingsPageTitle(), "") << "its page is not called either";
    // Its drawable is skipped as well, so a rendered frame writes nothing.
    host.renderFrame();
    EXPECT_TRUE(takeConsole().empty());

    // The loader unloads only at this call, outside any firing, and returns true when it did.
    EXPECT_TRUE(loader.unloadIfFaulty());
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"fixture: onUnload", "fixture: releaseEntry"}));
    EXPECT_EQ(host.events.hookCount(fixture), 0u);
    EXPECT_EQ(host.drawables.count(fixture), 0u);
    EXPECT_EQ(host.cvars.changeCallbackCount(fixture), 0u);
    // Unloading clears the owner's faulty mark.
    EXPECT_FALSE(host.isFaulty(fixture));

    host.events.fire(kMatchStart);
    EXPECT_EQ(hostRuns, 2);
    EXPECT_TRUE(takeConsole().empty());
    // The fault was recorded once, at the firing, and never again.
    EXPECT_EQ(host.takeFaults(), std::vector<std::string>{fault});
}

TEST_F(PluginLoaderFaultTest, AThrowWhileUnloadingStillUnloadsWhole) {
    // A throw in either step of unloading must not stop the other step or leave registrations
    // behind.
    for (const std::string site : {"onUnload", "releaseEntry"}) {
        SCOPED_TRACE(site);
        loadFixture();
        const Velmora::Host::OwnerId fixture = owner();
        setSite(site);
        takeConsole();
        loader.unload();
        EXPECT_FALSE(loader.isLoaded());
        const std::string fault = fixtureFault(site, "fixture fault in " + site);
        // The fault line follows the step that threw. After a throw in onUnload, releaseEntry
        // still runs, and a throw in releaseEntry comes last.
        const std::vector<std::string> expected =
            site == "onUnload" ? std::vector<std::string>{"fixture: onUnload", fault, "fixture: releaseEntry"}
                               : std::vector<std::string>{"fixture: onUnload", "fixture: releaseEntry", fault};
        EXPECT_EQ(takeConsole(), expected);
        EXPECT_EQ(host.takeFaults(), std::vector<std::string>{fault});
        EXPECT_EQ(host.events.hookCount(fixture), 0u);
        EXPECT_EQ(host.drawables.count(fixture), 0u);
        // The variable outlives the unload, so it is set back before the next iteration loads the
        // fixture again.
        setSite("none");
    }
}

// This fixture publishes no display name, so the fault line falls back to the library's file name,
// given as fixtureFault's third argument.
TEST_F(PluginLoaderFaultTest, WithoutADisplayNameTheFileNamesThePlugin) {
    const FaultSite site("onLoad");
    EXPECT_EQ(loader.load(FIXTURE_FAULTY_UNNAMED), "");
    const std::string file = std::filesystem::path(FIXTURE_FAULTY_UNNAMED).filename().string();
    EXPECT_EQ(host.takeFaults(), std::vector<std::string>{fixtureFault("onLoad", "fixture fault in onLoad", file)});
}

// ---- several plug-ins in one host: Quellix and the counter fixture

const char* const kMatchStartEvent = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";
// Quellix hooks this event, and the counter fixture counts it.
const char* const kVehicleInputEvent = "Function TAGame.Car_TA.SetVehicleInput";

class SeveralPluginsTest : public PluginLoaderTest {
protected:
    // Finds a loaded plug-in by its library name.
    const Velmora::Sim::LoadedPlugin& loaded(const std::string& name) {
        const Velmora::Sim::LoadedPlugin* plugin = loader.find(name);
        EXPECT_NE(plugin, nullptr) << name;
        return *plugin;
    }
    std::vector<std::string> takeConsole() {
        std::vector<std::string> lines = host.console.lines();
        host.console.clear();
        return lines;
    }
    // The variable must already be registered: find's result is dereferenced.
    void set(const std::string& name, const std::string& value) { host.cvars.set(*host.cvars.find(name), value); }
    // The texts of one rendered frame, in the order drawn.
    std::vector<std::string> frameTexts() {
        host.renderFrame();
        std::vector<std::string> texts;
        for (const auto& call : host.canvas.calls()) {
            if (call.kind == Velmora::Host::CanvasCall::Kind::DrawString) texts.push_back(call.text);
        }
        return texts;
    }
};

// The same two plug-ins loaded in both orders: hooks and drawables follow load order, and
// unloading runs in reverse.
TEST_F(SeveralPluginsTest, HooksAndDrawablesRunInLoadOrderAndUnloadingGoesInReverse) {
    const std::string kQuellixStarted = "Match Has Started";
    const std::string kCounterStarted = "counter: match start after 0 inputs";
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> names;
        std::vector<std::string> atMatchStart;
        std::vector<std::string> atUnload;
    };
    const std::vector<Case> cases{
        {{quellixPath(), FIXTURE_COUNTER}, {"Quellix", "fixture_counter"}, {kQuellixStarted, kCounterStarted},
         {"counter: unloaded", "Quellix Out!"}},
        {{FIXTURE_COUNTER, quellixPath()}, {"fixture_counter", "Quellix"}, {kCounterStarted, kQuellixStarted},
         {"Quellix Out!", "counter: unloaded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " first");
        HostState caseHost;
        PluginLoader caseLoader(caseHost);
        for (const std::string& path : c.paths) ASSERT_EQ(caseLoader.load(path), "");
        ASSERT_EQ(caseLoader.plugins().size(), 2u);
        // plugins() lists the loaded plug-ins in load order.
        const auto first = caseLoader.plugins()[0]->owner;
        const auto second = caseLoader.plugins()[1]->owner;
        EXPECT_EQ(caseLoader.plugins()[0]->libraryName, c.names[0]);
        EXPECT_EQ(caseLoader.plugins()[1]->libraryName, c.names[1]);
        EXPECT_NE(first, second);
        // Every hook is its plug-in's, the first plug-in's all before the second's.
        const auto hooks = caseHost.events.hooksInOrder();
        // Quellix's eight hooks plus the counter's two.
        ASSERT_EQ(hooks.size(), 10u);
        const std::size_t firstCount = caseHost.events.hookCount(first);
        // The hooks split in two by registration order: the first hookCount(first) belong to the
        // first plug-in, and the rest to the second.
        for (std::size_t i = 0; i < hooks.size(); ++i) EXPECT_EQ(hooks[i].owner, i < firstCount ? first : second) << i;

        caseHost.console.clear();
        caseHost.events.fire(kMatchStartEvent);
        EXPECT_EQ(caseHost.console.lines(), c.atMatchStart);

        // Quellix's overlay lines and the counter's line, in load order.
        caseHost.game.mode = Velmora::Host::GameMode::Online;
        // Overlay and pad stats on, in an online game, so Quellix draws its two pad lines.
        caseHost.cvars.set(*caseHost.cvars.find("render_Enable"), "1");
        caseHost.cvars.set(*caseHost.cvars.find("padStats_Enable"), "1");
        caseHost.renderFrame();
        std::vector<std::string> texts;
        for (const auto& call : caseHost.canvas.calls()) {
            if (call.kind == Velmora::Host::CanvasCall::Kind::DrawString) texts.push_back(call.text);
        }
        // Two lines from Quellix and one from the counter.
        ASSERT_EQ(texts.size(), 3u);
        // The counter's line is drawn last, at index 2, when Quellix loaded first, and first, at
        // index 0, otherwise.
        EXPECT_EQ(texts[c.names[0] == "Quellix" ? 2 : 0], "Inputs: 0");

        caseHost.console.clear();
        // The unload with no argument takes every plug-in, the last loaded first.
        caseLoader.unload();
        EXPECT_FALSE(caseLoader.isLoaded());
        EXPECT_EQ(caseHost.console.lines(), c.atUnload);
        EXPECT_TRUE(caseHost.events.hooksInOrder().empty());
    }
}

TEST_F(SeveralPluginsTest, UnloadingOneLeavesTheOtherWholeAndTakesAllOfItsOwnRegistrations) {
    loadQuellix();
    ASSERT_EQ(loader.load(FIXTURE_COUNTER), "");
    const auto quellix = loaded("Quellix").owner;
    const auto counter = loaded("fixture_counter").owner;
    set("overlayScale", "3");
    set("render_Enable", "1");
    set("padStats_Enable", "1");
    host.game.mode = Velmora::Host::GameMode::Online;
    ASSERT_EQ(frameTexts().size(), 3u) << "Quellix's two pad lines and the counter's";
    takeConsole();

    // This unload overload takes just the named plug-in.
    loader.unload(loaded("Quellix"));
    EXPECT_EQ(takeConsole(), std::vector<std::string>{"Quellix Out!"});
    EXPECT_EQ(loader.find("Quellix"), nullptr);
    ASSERT_EQ(loader.plugins().size(), 1u);

    // Quellix's hooks, drawable and change callbacks are gone; its variables stay, with their values.
    EXPECT_EQ(host.events.hookCount(quellix), 0u);
    EXPECT_EQ(host.drawables.count(quellix), 0u);
    EXPECT_EQ(host.cvars.changeCallbackCount(quellix), 0u);
    // Quellix's eight variables plus the counter's one, counter_label.
    EXPECT_EQ(host.cvars.inOrder().size(), 9u);
    EXPECT_EQ(host.cvars.find("overlayScale")->text, "3");
    EXPECT_EQ(host.cvars.find("render_Enable")->text, "1");
    // The counter's are all there, and work.
    EXPECT_EQ(host.events.hookCount(counter), 2u);
    EXPECT_EQ(host.drawables.count(counter), 1u);
    EXPECT_EQ(host.cvars.changeCallbackCount(counter), 1u);
    // Only the counter still hooks vehicle input, so it counts three, while Quellix's hook on the
    // same event is gone.
    for (int i = 0; i < 3; ++i) host.events.fire(kVehicleInputEvent);
    host.events.fire(kMatchStartEvent);
    set("counter_label", "Ticks");
    set("render_Enable", "0");  // no callback of Quellix's runs
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"counter: match start after 3 inputs", "counter: label Ticks"}));
    // The frame holds only the counter's line, now with the label set above.
    EXPECT_EQ(frameTexts(), std::vector<std::string>{"Ticks: 3"});

    // Loaded again, Quellix comes after the counter.
    loadQuellix();
    // Loaded again, Quellix's hooks come after the counter's, so the counter writes first on the
    // same event.
    host.events.fire(kMatchStartEvent);
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"Quellix loaded!!", "counter: match start after 3 inputs",
                                                       "Match Has Started"}));
}

TEST_F(SeveralPluginsTest, ASecondCopyOfALoadedPluginIsRefused) {
    TempDir dir;
    // The copy has the same file name in another folder, so the loader must tell two paths with
    // the same name apart.
    const std::string copy = dir.file("Quellix.so");
    std::filesystem::copy_file(quellixPath(), copy);
    loadQuellix();
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases{
        // One library, whatever the path: a second load would hand its one object a second identity.
        {quellixPath(), "cannot load " + quellixPath() + ": it is loaded already, as " + quellixPath()},
        // Another file of the same name: scenarios could not tell the two apart.
        {copy, "cannot load " + copy + ": a plug-in named Quellix is loaded already, from " + quellixPath()},
    };
    for (const Case& c : cases) {
        host.console.clear();
        // A refusal returns its reason and changes nothing: one plug-in, no console lines, still
        // eight hooks.
        EXPECT_EQ(loader.load(c.path), c.reason);
        EXPECT_EQ(loader.plugins().size(), 1u);
        EXPECT_TRUE(host.console.lines().empty());
        EXPECT_EQ(host.events.hooksInOrder().size(), 8u);
    }
    // The one loaded is untouched.
    host.events.fire(kMatchStartEvent);
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{"Match Has Started"});
}

TEST_F(SeveralPluginsTest, AFaultyPluginIsUnloadedAloneAndTheOthersHooksRunInTheSameEvent) {
    // The fixture's hook runs first and throws; Quellix's hook on the same event still runs.
    ASSERT_EQ(loader.load(FIXTURE_FAULTY), "");
    // The fixture was loaded first, so its hook runs before Quellix's on the shared event.
    loadQuellix();
    const auto faulty = loaded("fixture_faulty").owner;
    set("fault_site", "hook");
    takeConsole();

    host.events.fire(kMatchStartEvent);
    const std::string fault =
        fixtureFault("hook \"" + std::string(kMatchStartEvent) + "\"", "fixture fault in hook");
    // The fault stops the fixture's hooks, but Quellix's hook in the same firing still runs.
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"fixture: hook", fault, "Match Has Started"}));
    EXPECT_TRUE(loader.unloadIfFaulty());
    EXPECT_EQ(takeConsole(), (std::vector<std::string>{"fixture: onUnload", "fixture: releaseEntry"}));
    ASSERT_EQ(loader.plugins().size(), 1u);
    EXPECT_EQ(loader.plugins().front()->libraryName, "Quellix");
    EXPECT_EQ(host.events.hookCount(faulty), 0u);
    // Nothing faulty is left, so a second call unloads nothing.
    EXPECT_FALSE(loader.unloadIfFaulty());

    host.events.fire(kMatchStartEvent);
    EXPECT_EQ(takeConsole(), std::vector<std::string>{"Match Has Started"});
    EXPECT_EQ(host.takeFaults(), std::vector<std::string>{fault});
}

// One refusal case: its name in the test's name, the library path, and the texts the error must
// contain.
struct Refusal {
    std::string name;
    std::string path;  // "" for a file that is no library, written by the test
    std::vector<std::string> messageParts;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

// The plain fixture's host and loader, run once for each Refusal.
class PluginLoaderRefusalTest : public PluginLoaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PluginLoaderRefusalTest, RefusesWithOneLineAndLeavesTheHostUntouched) {
    TempDir dir;
    std::string path = GetParam().path;
    // An empty path asks for a text file written under a plug-in's file name, so the loader must
    // reject the contents and not the name.
    if (path.empty()) {
        path = dir.file("Quellix.so");
        writeFileBytes(path, "this is text, not a shared library\n");
    }

    const std::string error = loader.load(path);
    // Every expected part must appear somewhere in the error.
    for (const std::string& part : GetParam().messageParts) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // The reason is a single line, with no newline in it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_TRUE(host.console.lines().empty());
    // A refused load registers no variable or hook.
    EXPECT_TRUE(host.cvars.inOrder().empty());
    EXPECT_TRUE(host.events.hooksInOrder().empty());

    // The loader is still good for a real plug-in.
    loadQuellix();
    EXPECT_EQ(host.console.lines(), std::vector<std::string>{"Quellix loaded!!"});
}

// The name lambda gives each instance its Refusal's name instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Libraries, PluginLoaderRefusalTest,
    ::testing::Values(Refusal{"NotALibrary", "", {"cannot load"}},
                      Refusal{"MissingFile", "/nonexistent/Quellix.so", {"cannot load"}},
                      Refusal{"NoExports", FIXTURE_NO_EXPORTS, {"no `exports`"}},
                      Refusal{"ExportsNothing", FIXTURE_EXPORTS_NOTHING,
                              {"exports nothing at all", "VELMORA_PLUGIN_EXPORT"}},
                      Refusal{"WrongApiVersion", FIXTURE_WRONG_VERSION, {"version 94", "version 95"}},
                      Refusal{"NoObject", FIXTURE_NO_OBJECT, {"no plug-in object"}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
