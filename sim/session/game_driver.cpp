#include "sim/session/game_driver.h"

#include <algorithm>

#include <fmt/format.h>

#include "sim/platform/wall_clock.h"

namespace Velmora::Sim {
namespace {

// A game object that lives for one event.
class TemporaryObject {
public:
    explicit TemporaryObject(Host::ObjectKind kind)
        : address_(Host::ObjectTable::instance().create(kind)),
          object_(*Host::ObjectTable::instance().find(address_, kind)) {}
    ~TemporaryObject() { Host::ObjectTable::instance().destroy(address_); }
    TemporaryObject(const TemporaryObject&) = delete;
    TemporaryObject& operator=(const TemporaryObject&) = delete;

    std::uintptr_t address() const { return address_; }
    Host::GameObject& object() { return object_; }

private:
    std::uintptr_t address_;
    Host::GameObject& object_;
};

double secondsOf(std::int64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

}  // namespace

GameDriver::GameDriver(Host::HostState& host, PluginLoader& loader, std::vector<std::string> pluginPaths)
    : host_(host), loader_(loader), pluginPaths_(std::move(pluginPaths)), events_(GameEvents::internIn(host.events)) {}

void GameDriver::startClock(std::int64_t ticks) {
    Sim::WallClock::useVirtual(ticks);
    now_ = ticks;
}

void GameDriver::setClock(std::int64_t ticks) {
    now_ = ticks;
    Sim::WallClock::setVirtual(ticks);
}

void GameDriver::advance(std::int64_t ticks) {
    const float before = host_.game.boost().boostAmount;
    host_.game.advance(secondsOf(ticks));
    if (before > 0.0f && host_.game.boost().boostAmount <= 0.0f) tell("tank empty");
}

namespace {

// Whether advancing the world leaves the tank exactly as it is (SimulatedGame::advance):
// the car does not boost, or boosts at no cost from a tank that is not empty.
bool standsStill(const Host::GameObject& tank) {
    return !tank.boosting || (tank.consumptionRate == 0.0f && tank.boostAmount > 0.0f);
}

}  // namespace

void GameDriver::wait(std::int64_t ticks, std::int64_t inputs) {
    const std::int64_t start = now_;
    if (inputs <= 0) {
        advance(ticks);
        setClock(start + ticks);
        return;
    }
    // start + T*i/n without overflow: T*i/n = (T/n)*i + (T%n)*i/n.
    const std::int64_t whole = ticks / inputs;
    const std::int64_t remainder = ticks % inputs;
    // Outside a match (the main menu, a match over) the game drives no car, and raises no input.
    const Host::MatchPhase phase = host_.game.phaseAt(now_);
    const bool driven = host_.game.mode == Host::GameMode::Freeplay || phase == Host::MatchPhase::Countdown ||
                        phase == Host::MatchPhase::Playing;
    const bool heard = driven && host_.events.isHeard(events_.vehicleInput);
    for (std::int64_t i = 1; i <= inputs; ++i) {
        // The rest would change nothing but the clock, and nobody would see it
        // move tick by tick: it goes to where the last input would have put it.
        if (!heard && standsStill(host_.game.boost())) {
            setClock(start + ticks);
            return;
        }
        const std::int64_t at = start + whole * i + remainder * i / inputs;
        advance(at - now_);
        setClock(at);
        if (driven) host_.events.fire(events_.vehicleInput, host_.game.localCar());
    }
}

void GameDriver::vehicleInput(bool byLocalCar) {
    const Host::SimulatedGame& game = host_.game;
    host_.events.fire(events_.vehicleInput, byLocalCar ? game.localCar() : game.otherCar());
}

void GameDriver::fire(Host::EventId event) {
    using Host::MatchPhase;
    Host::SimulatedGame& game = host_.game;
    if (event == events_.mainMenu) game.beginPhase(MatchPhase::MainMenu, now_);
    if (event == events_.matchStart || event == events_.countdown) {
        game.beginPhase(MatchPhase::Countdown, now_);
        won_ = false;
    }
    if (event == events_.matchEnd) game.beginPhase(MatchPhase::Over, now_);
    // The game always hands a parameter block: an event fired by name gets an empty one.
    std::uintptr_t params[16] = {};
    host_.events.fire(event, 0, params);
}

void GameDriver::boost(bool on) {
    // The game raises the activation change twice for every start and stop.
    host_.game.boost().boosting = on;
    host_.events.fire(events_.boostActivation);
    host_.events.fire(events_.boostActivation);
}

void GameDriver::pickup(float amount, bool byLocalCar) {
    Host::SimulatedGame& game = host_.game;
    TemporaryObject pad(Host::ObjectKind::BoostPickup);
    pad.object().boostAmount = amount;
    if (byLocalCar) {
        float& tank = game.boost().boostAmount;
        const bool full = tank >= 100.0f;
        tank = std::min(100.0f, tank + amount);
        tell(full ? std::string("pad at full tank")
                  : fmt::format("{} pad +{:g}", amount >= 100.0f ? "big" : "small", amount));
    } else {
        tell("another car's pad");
    }
    game.padTaken = true;
    game.padTakenTicks = now_;
    game.padTakenAmount = amount;
    game.padTakenByLocalCar = byLocalCar;
    host_.events.fire(events_.padPickedUp, pad.address());
}

void GameDriver::stat(const std::string& name) {
    TemporaryObject pri(Host::ObjectKind::Pri);
    TemporaryObject statEvent(Host::ObjectKind::StatEvent);
    statEvent.object().eventName = name;
    std::uintptr_t params[2] = {pri.address(), statEvent.address()};
    host_.events.fire(events_.statEvent, host_.game.server(), params);
    if (name == "Win") {
        won_ = true;
        tell("WIN");
    }
}

std::string GameDriver::unload(const std::string& name) {
    std::string failure;
    if (name.empty()) {
        loader_.unload();
    } else if (const LoadedPlugin* plugin = loader_.find(name)) {
        loader_.unload(*plugin);
    } else if (std::none_of(pluginPaths_.begin(), pluginPaths_.end(),
                            [&](const std::string& path) { return libraryNameOf(path) == name; })) {
        failure = "unload: no plug-in named " + name + " was given";
    }
    // One given but not loaded any more went at a fault: there is nothing left to unload.
    refreshPages();
    return failure;
}

std::string GameDriver::load(const std::string& name, bool& refused) {
    std::string failure;
    bool named = name.empty();
    for (const std::string& path : pluginPaths_) {
        const std::string pluginName = libraryNameOf(path);
        if (!name.empty() && pluginName != name) continue;
        named = true;
        if (loader_.find(pluginName) != nullptr) {
            // Every one not loaded, or the one named: then it must not be loaded.
            if (!name.empty()) failure = "load: " + pluginName + " is already loaded";
            continue;
        }
        if (const std::string error = loader_.load(path); !error.empty()) {
            refused = true;
            failure = "load: " + error;
            break;
        }
    }
    if (!named) failure = "load: no plug-in named " + name + " was given";
    refreshPages();
    return failure;
}

void GameDriver::resetWatchedVariables(Host::OwnerId owner) {
    // By name, afresh for each: a change callback may register or remove variables.
    std::vector<std::string> names;
    for (const Host::CvarEntry* entry : host_.cvars.inOrder()) {
        const bool watched = std::any_of(entry->changeCallbacks.begin(), entry->changeCallbacks.end(),
                                         [owner](const auto& callback) { return callback.owner == owner && callback.live; });
        if (watched) names.push_back(entry->name);
    }
    for (const std::string& name : names) {
        Host::CvarEntry* entry = host_.cvars.find(name);
        if (entry == nullptr || host_.isFaulty(owner)) continue;
        const std::string value = entry->text;  // a copy: set moves it
        host_.cvars.set(*entry, value);
    }
}

std::string GameDriver::reload(const std::string& name, bool& refused) {
    std::vector<std::string> paths;
    for (const std::string& path : pluginPaths_) {
        const std::string pluginName = libraryNameOf(path);
        if ((name.empty() || pluginName == name) && loader_.find(pluginName) != nullptr) paths.push_back(path);
    }
    if (paths.empty()) {
        if (name.empty()) return "reload: no plug-in is loaded";
        const bool given = std::any_of(pluginPaths_.begin(), pluginPaths_.end(),
                                       [&](const std::string& path) { return libraryNameOf(path) == name; });
        return given ? "reload: " + name + " is not loaded" : "reload: no plug-in named " + name + " was given";
    }
    // All of them go before any comes back, the last loaded first, so that they come back in the order given.
    if (name.empty()) {
        loader_.unload();
    } else {
        loader_.unload(*loader_.find(name));
    }
    // One that cannot be loaded (a build half written) does not keep the others away.
    std::string failure;
    for (const std::string& path : paths) {
        if (const std::string error = loader_.load(path); !error.empty()) {
            refused = true;
            if (failure.empty()) failure = "reload: " + error;
        } else if (const LoadedPlugin* plugin = loader_.find(libraryNameOf(path))) {
            resetWatchedVariables(plugin->owner);
        }
    }
    refreshPages();
    return failure;
}

void GameDriver::refreshPages() {
    std::vector<SettingsPage> pages;
    std::vector<Host::OwnerId> owners;
    for (const auto& plugin : loader_.plugins()) {
        if (!plugin->page) continue;
        const auto known = std::find(pageOwners_.begin(), pageOwners_.end(), plugin->owner);
        std::string title;
        if (known != pageOwners_.end()) {
            title = pages_[static_cast<std::size_t>(known - pageOwners_.begin())].title;
        } else {
            title = plugin->page->settingsPageTitle();
            // A page needs a title for its tab: one that gives none (or failed) goes by its plug-in's name.
            if (title.empty()) title = plugin->name;
        }
        pages.push_back(SettingsPage{plugin->page.get(), std::move(title)});
        owners.push_back(plugin->owner);
    }
    pages_ = std::move(pages);
    pageOwners_ = std::move(owners);
}

std::vector<std::string> GameDriver::settle() {
    if (loader_.unloadIfFaulty()) {
        refreshPages();
    }
    return host_.takeFaults();
}

}  // namespace Velmora::Sim
