/*
 * Drives one loaded Quellix plug-in through the host's event table as a game would. It fires named
 * events, stat events and pad pickups, and moves a virtual clock by hand. The objects for stats
 * and pickups exist only while their event fires. The clock turns virtual before onLoad and goes
 * back to system time after teardown.
 */
#include "support/plugin_fixture.h"

#include <algorithm>
#include <cmath>

#include "sim/platform/wall_clock.h"

using namespace Velmora::Host;

PluginFixture::PluginFixture() {
    // Switched before onLoad, so anything the load reads from the clock is already on virtual
    // time.
    Velmora::Sim::WallClock::useVirtual(kStartTicks);
    plugin->cvarManagerPtr = host.cvarManagerFor(owner);
    plugin->gameWrapperPtr = host.gameWrapperFor(owner);
    plugin->onLoad();
    host.console.clear();
}

PluginFixture::~PluginFixture() {
    host.removeRegistrationsOf(owner);
    Velmora::Sim::WallClock::useSystem();
}

void PluginFixture::fire(const std::string& eventName) {
    host.events.fire(eventName);
}

void PluginFixture::stat(const std::string& name) {
    ObjectTable& table = ObjectTable::instance();
    const std::uintptr_t pri = table.create(ObjectKind::Pri);
    const std::uintptr_t statEvent = table.create(ObjectKind::StatEvent);
    table.find(statEvent, ObjectKind::StatEvent)->eventName = name;
    std::uintptr_t params[2] = {pri, statEvent};
    host.events.fire("Function TAGame.GFxHUD_TA.HandleStatEvent", host.game.server(), params);
    table.destroy(statEvent);
    table.destroy(pri);
}

void PluginFixture::pickup(float amount, bool local) {
    ObjectTable& table = ObjectTable::instance();
    const std::uintptr_t pad = table.create(ObjectKind::BoostPickup);
    table.find(pad, ObjectKind::BoostPickup)->boostAmount = amount;
    if (local) {
        // The tank rises before the event fires so the handler sees the new level, capped at 100:
        // 90 plus 12 gives 100.
        setTank(std::min(100.0f, host.game.boost().boostAmount + amount));
    }
    std::uintptr_t params[2] = {0, 0};
    host.events.fire("Function TAGame.VehiclePickup_TA.EventPickedUp", pad, params);
    table.destroy(pad);
}

void PluginFixture::advanceClock(double seconds) {
    // Seconds become ticks at 1e7 a second, rounded: 0.25 s advances 2,500,000.
    Velmora::Sim::WallClock::advanceVirtual(static_cast<std::int64_t>(std::llround(seconds * 1e7)));
}
