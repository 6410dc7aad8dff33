/*
 * Plays a checked Script against the host by visiting each step's command with one handler per
 * command kind. Each handler acts on the host's game, events, variables or canvas, on the loader,
 * or on the screen, and reports a failure as FILE:LINE on err_. After every step, settle unloads
 * plug-ins that turned faulty and drains the host's faults. The player keeps now_ equal to the
 * virtual wall clock. It also keeps pages_ and pageOwners_ as parallel vectors, rebuilt whenever
 * the set of loaded plug-ins may have changed.
 */
#include "sim/scenario_player.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "sim/canvas_listing.h"
#include "sim/quoted_text.h"
#include "velmora/wall_clock.h"

namespace Velmora::Sim::Scenario {
namespace {

// Inherits every lambda and pulls in all their call operators, so std::visit picks the handler by
// the command's alternative type; a command kind with no handler fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// A game object that lives for one event.
class TemporaryObject {
public:
    // Creates the object in the table and binds a reference to it at once; the destructor destroys
    // it at scope end, so its address stays valid only while the event is fired. Copying is
    // deleted so the same address is never destroyed twice.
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

// Equal scales print once, unequal ones as XxY: (1.5, 1.5) gives "1.5", (1, 2) gives "1x2".
std::string scaleText(float x, float y) {
    return x == y ? fmt::format("{}", x) : fmt::format("{}x{}", x, y);
}

}  // namespace

Player::Player(Host::HostState& host, PluginLoader& loader, Screen& screen, std::vector<std::string> pluginPaths,
               std::ostream& out, std::ostream& err)
    : host_(host), loader_(loader), screen_(screen), pluginPaths_(std::move(pluginPaths)), out_(out), err_(err) {}

bool Player::run(const Script& script) {
    // Every run starts at the same virtual time, so timed output does not depend on earlier runs.
    Host::WallClock::useVirtual(kDefaultStartTicks);
    now_ = kDefaultStartTicks;
    refused_ = false;
    refreshPages();
    bool allWell = settle(script, 0);
    for (const Step& step : script.steps) {
        const bool stepWell = runStep(script, step);
        // settle comes first in the conjunction, so it runs after every step, even one that
        // already failed.
        allWell = settle(script, step.line) && stepWell && allWell;
        // Only a failed load sets this; the loop breaks after settling, so that step's faults are
        // still reported.
        if (refused_) break;
    }
    return allWell;
}

bool Player::settle(const Script& script, int line) {
    // True means the loaded set changed, so pages are rebuilt before the next frame uses a page of
    // an unloaded plug-in.
    if (loader_.unloadIfFaulty()) {
        refreshPages();
    }
    const std::vector<std::string> faults = host_.takeFaults();
    for (const std::string& fault : faults) {
        if (line > 0) {
            err_ << script.fileName << ':' << line << ": " << fault << '\n';
        } else {
            err_ << "velmora-sim: " << fault << '\n';
        }
    }
    return faults.empty();
}

// Other steps read now_ (phase starts, pad time), so it must never drift from the virtual clock.
void Player::moveClockTo(std::int64_t ticks) {
    now_ = ticks;
    Host::WallClock::setVirtual(ticks);
}

void Player::wait(const Wait& wait, Host::EventId vehicleInput) {
    const Host::SimulatedGame& game = host_.game;
    const std::int64_t start = now_;
    // Too short for one input: the world and clock jump by the whole wait, with no event.
    if (wait.inputs == 0) {
        host_.game.advance(static_cast<double>(wait.ticks) / static_cast<double>(kTicksPerSecond));
        moveClockTo(start + wait.ticks);
        return;
    }
    // start + T*i/n without overflow: T*i/n = (T/n)*i + (T%n)*i/n.
    const std::int64_t whole = wait.ticks / wait.inputs;
    // Example: T = 1,000,000 and n = 3 give whole 333,333 and remainder 1. The events land at
    // 333,333, then 666,666, then 999,999 + 1 = 1,000,000, so the last lands exactly at start + T.
    const std::int64_t remainder = wait.ticks % wait.inputs;
    for (std::int64_t i = 1; i <= wait.inputs; ++i) {
        const std::int64_t at = start + whole * i + remainder * i / wait.inputs;
        // The world advances by the gap since the previous event, not since start, so the steps
        // add up to T.
        host_.game.advance(static_cast<double>(at - now_) / static_cast<double>(kTicksPerSecond));
        moveClockTo(at);
        host_.events.fire(vehicleInput, game.localCar());
    }
}

// matchStart and countdown both start the countdown; any other event leaves the phase alone. This
// is called before the event fires, so handlers already see the new phase.
void Player::showPhaseOf(Host::EventId event, const EventIds& events) {
    using Host::MatchPhase;
    if (event == events.mainMenu) host_.game.beginPhase(MatchPhase::MainMenu, now_);
    if (event == events.matchStart || event == events.countdown) host_.game.beginPhase(MatchPhase::Countdown, now_);
    if (event == events.matchEnd) host_.game.beginPhase(MatchPhase::Over, now_);
}

void Player::refreshPages() {
    std::vector<SettingsPage> pages;
    std::vector<Host::OwnerId> owners;
    // Plug-ins without a page get no tab. The lists are rebuilt from the loader's current order,
    // so pages of unloaded plug-ins drop out.
    for (const auto& plugin : loader_.plugins()) {
        if (!plugin->page) continue;
        const auto known = std::find(pageOwners_.begin(), pageOwners_.end(), plugin->owner);
        std::string title;
        if (known != pageOwners_.end()) {
            // The vectors are parallel, so the owner's index in pageOwners_ is its page's index in
            // pages_; a known plug-in keeps its title without being asked again.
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

ScreenDriver Player::driver() {
    // A fresh driver over the current pages for each action, so it never holds pages from before a
    // load or unload.
    return ScreenDriver(screen_, host_, pages_);
}

void Player::renderFrame() {
    screen_.frame(host_, pages_);
}

bool Player::runStep(const Script& script, const Step& step) {
    // Always returns false, so a handler can return failure(...) directly.
    const auto failure = [&](const std::string& reason) {
        err_ << script.fileName << ':' << step.line << ": " << reason << '\n';
        return false;
    };
    // An action on the screen: empty when it did what it says, else why not.
    const auto succeeded = [&](const std::string& reason) { return reason.empty() || failure(reason); };
    Host::SimulatedGame& game = host_.game;
    const EventIds& events = script.events;

    // Each handler returns whether its step went well.
    return std::visit(
        Overloaded{
            [&](const SetMode& c) { game.mode = c.mode; return true; },
            [&](const SetCarPresent& c) { game.setCarPresent(c.present); return true; },
            [&](const SetBoostComponentPresent& c) { game.setBoostComponentPresent(c.present); return true; },
            [&](const SetTank& c) { game.boost().boostAmount = c.amount; return true; },
            [&](const SetRate& c) { game.boost().consumptionRate = c.rate; return true; },
            [&](const SetCanActivate& c) { game.boost().canActivate = c.canActivate; return true; },
            [&](const SetClock& c) { moveClockTo(c.ticks); return true; },
            [&](const ShiftClock& c) { moveClockTo(now_ + c.ticks); return true; },
            [&](const Wait& c) { wait(c, events.vehicleInput); return true; },
            [&](const Fire& c) {
                showPhaseOf(c.event, events);
                // The game always hands a parameter block: an event fired by name gets an empty one.
                std::uintptr_t params[16] = {};
                // Fired with no caller object (0).
                host_.events.fire(c.event, 0, params);
                return true;
            },
            [&](const Boost& c) {
                // The game raises the activation change twice for every start and stop.
                game.boost().boosting = c.on;
                // Both calls see the new boosting state, set just before them.
                host_.events.fire(events.boostActivation);
                host_.events.fire(events.boostActivation);
                return true;
            },
            [&](const Pickup& c) {
                // The pad lives only for this handler; its address is the one padPickedUp
                // receives.
                TemporaryObject pad(Host::ObjectKind::BoostPickup);
                pad.object().boostAmount = c.amount;
                if (c.byLocalCar) {
                    float& tank = game.boost().boostAmount;
                    // The tank is capped at 100: 80 plus a 50 pad gives 100. A pad taken by
                    // another car leaves the tank alone but is still recorded below.
                    tank = std::min(100.0f, tank + c.amount);
                }
                game.padTaken = true;
                game.padTakenTicks = now_;
                game.padTakenAmount = c.amount;
                game.padTakenByLocalCar = c.byLocalCar;
                host_.events.fire(events.padPickedUp, pad.address());
                return true;
            },
            [&](const Stat& c) {
                // The parameter block is the pri then the stat event, with the server as caller;
                // both objects are destroyed once fire returns.
                TemporaryObject pri(Host::ObjectKind::Pri);
                TemporaryObject statEvent(Host::ObjectKind::StatEvent);
                statEvent.object().eventName = c.name;
                std::uintptr_t params[2] = {pri.address(), statEvent.address()};
                host_.events.fire(events.statEvent, game.server(), params);
                return true;
            },
            [&](const SetVariable& c) {
                Host::CvarEntry* entry = host_.cvars.find(c.name);
                // Only a variable the host already has can be set; set creates nothing.
                if (!entry) return failure("set: the host has no variable " + c.name);
                host_.cvars.set(*entry, c.value);
                return true;
            },
            [&](const Unload& c) {
                bool well = true;
                // No name unloads everything. A named one that is given but not loaded is no
                // failure.
                if (c.plugin.empty()) {
                    loader_.unload();
                } else if (const LoadedPlugin* plugin = loader_.find(c.plugin)) {
                    loader_.unload(*plugin);
                } else if (std::none_of(pluginPaths_.begin(), pluginPaths_.end(),
                                        [&](const std::string& path) { return libraryNameOf(path) == c.plugin; })) {
                    well = failure("unload: no plug-in named " + c.plugin + " was given");
                }
                // One given but not loaded any more went at a fault: there is nothing left to unload.
                refreshPages();
                return well;
            },
            [&](const Load& c) {
                bool well = true;
                // With no name there is nothing to find, so it counts as named; otherwise the name
                // must match one given path.
                bool named = c.plugin.empty();
                for (const std::string& path : pluginPaths_) {
                    const std::string name = libraryNameOf(path);
                    if (!c.plugin.empty() && name != c.plugin) continue;
                    named = true;
                    if (loader_.find(name) != nullptr) {
                        // Every one not loaded, or the one named: then it must not be loaded.
                        if (!c.plugin.empty()) well = failure("load: " + name + " is already loaded");
                        continue;
                    }
                    if (const std::string error = loader_.load(path); !error.empty()) {
                        // A load error stops the remaining loads, and run ends after this step's
                        // settle.
                        refused_ = true;
                        well = failure("load: " + error);
                        break;
                    }
                }
                if (!named) well = failure("load: no plug-in named " + c.plugin + " was given");
                refreshPages();
                return well;
            },
            [&](const Frame&) {
                renderFrame();
                return true;
            },
            [&](const ShowOverlay&) {
                // A fresh frame is rendered first, and only its DrawString calls are listed.
                renderFrame();
                for (const Host::CanvasCall& call : host_.canvas.calls()) {
                    if (call.kind != Host::CanvasCall::Kind::DrawString) continue;
                    out_ << fmt::format("[overlay] ({}, {}) scale {} {}\n", call.position.X, call.position.Y,
                                        scaleText(call.xScale, call.yScale), quotedText(call.text));
                }
                return true;
            },
            [&](const ShowPage&) {
                for (const SettingsPage& page : pages_) {
                    out_ << "[page] == " << page.title << " ==\n";
                    for (const std::string& text : screen_.pageTexts(*page.page, page.title)) {
                        out_ << "[page] " << text << '\n';
                    }
                }
                return true;
            },
            [&](const ShowItems&) {
                for (const ScreenItem& item : driver().look().items) {
                    const ScreenRect& r = item.rect;
                    const long x = std::lround(r.minX);
                    const long y = std::lround(r.minY);
                    // Width and height are the rounded max minus the rounded min: minX 10.4 and
                    // maxX 20.6 give x 10 and width 21 − 10 = 11.
                    out_ << fmt::format("[item] {} {} {} {} {} {}\n", ScreenDriver::quoted(item.label),
                                        kindName(item.kind), x, y, std::lround(r.maxX) - x, std::lround(r.maxY) - y);
                }
                return true;
            },
            [&](const Screenshot& c) {
                const std::string error = screen_.screenshot(
                    host_, pages_, c.path, c.gameViewOnly ? PictureLayers::GameView : PictureLayers::Everything);
                return error.empty() || failure("screenshot " + c.path + ": " + error);
            },
            [&](const MovePointer& c) {
                screen_.setPointer(c.x, c.y);
                return true;
            },
            [&](const PressButton& c) {
                screen_.setButton(c.down);
                return true;
            },
            [&](const Click& c) { return succeeded(driver().click(c.label)); },
            [&](const Tick& c) { return succeeded(driver().tick(c.label, c.ticked)); },
            [&](const Choose& c) { return succeeded(driver().choose(c.label, c.entry)); },
            [&](const Slide& c) { return succeeded(driver().slide(c.label, c.value)); },
            [&](const Drag& c) {
                // The driver's result is not checked, so a drag or scroll never fails the step.
                driver().drag(c.x, c.y, c.x2, c.y2);
                return true;
            },
            [&](const Scroll& c) {
                driver().scroll(c.notches);
                return true;
            },
            [&](const VehicleInput& c) {
                // Raised directly, without advancing the world or the clock.
                host_.events.fire(events.vehicleInput, c.byLocalCar ? game.localCar() : game.otherCar());
                return true;
            },
            [&](const UnsetVariable& c) {
                // remove returns false for an unknown name, which fails the step.
                if (!host_.cvars.remove(c.name)) return failure("unset: the host has no variable " + c.name);
                return true;
            },
            [&](const Hover& c) { return succeeded(driver().hover(c.label)); },
            [&](const ShowHover&) {
                // What the last frame showed, as it was: asking renders nothing.
                if (const std::vector<std::string> lines = screen_.tooltipLines(); !lines.empty()) {
                    std::string text;
                    // Lines are joined with newlines, with none before the first.
                    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
                    out_ << "[hover] tooltip " << quotedText(text) << '\n';
                }
                // The cursor is printed whether or not a tooltip showed.
                out_ << "[hover] cursor " << screen_.cursorName() << '\n';
                return true;
            },
            [&](const ShowCanvas&) {
                // The last frame's calls as they were: asking renders nothing, so a
                // frame that writes settings (a drag) is never played twice.
                for (const Host::CanvasCall& call : host_.canvas.calls()) out_ << "[canvas] " << canvasCallText(call) << '\n';
                return true;
            },
        },
        step.command);
}

}  // namespace Velmora::Sim::Scenario
