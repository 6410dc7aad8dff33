/*
 * Turns one game key into calls on GameDriver or into changes to the host's game state. For each
 * command it hands `record` the scenario line that plays it, in the order the commands run. Keys
 * the switch does not name, Reload among them, do nothing and record nothing. The Plugins key
 * alone can return text, and only when it loads.
 */
#include "sim/live/live_game_keys.h"

#include "sim/live/live_strips.h"
#include "sim/session/game_driver.h"

namespace Velmora::Sim {
namespace {

// The pads the keys give, as the scenario's `pickup small` and `pickup big`.
constexpr float kSmallPad = 12.0f;
constexpr float kBigPad = 100.0f;

}  // namespace

std::string actOnGameKey(GameDriver& game, Host::HostState& host, LiveKey key, bool down,
                         const std::function<void(const std::string& command)>& record) {
    const GameEvents& events = game.events();
    switch (key) {
        case LiveKey::MatchStart:
            // Two events, recorded as two lines, so a replay fires them in the same order.
            game.fire(events.matchStart);
            record("match-start");
            game.fire(events.countdown);
            record("countdown");
            break;
        case LiveKey::Boost:
            // The only case that reads `down`: pressing and releasing record "boost on" and "boost
            // off".
            game.boost(down);
            record(down ? "boost on" : "boost off");
            break;
        case LiveKey::SmallPad:
            game.pickup(kSmallPad, true);
            record("pickup small");
            break;
        case LiveKey::BigPad:
            game.pickup(kBigPad, true);
            record("pickup big");
            break;
        case LiveKey::OtherCarsPad:
            // The small pad's size, with false in place of true, recorded as "by-other".
            game.pickup(kSmallPad, false);
            record("pickup small by-other");
            break;
        case LiveKey::Win:
            game.stat("Win");
            record("stat Win");
            break;
        case LiveKey::MatchEnd:
            game.fire(events.matchEnd);
            record("match-end");
            break;
        case LiveKey::MainMenu:
            game.fire(events.mainMenu);
            record("main-menu");
            break;
        case LiveKey::ModeOnline:
        case LiveKey::ModeFreeplay:
        case LiveKey::ModeOffline: {
            // The key picks the mode, and modeName gives its word for the recorded line.
            const Host::GameMode mode = key == LiveKey::ModeOnline     ? Host::GameMode::Online
                                        : key == LiveKey::ModeFreeplay ? Host::GameMode::Freeplay
                                                                       : Host::GameMode::Offline;
            host.game.mode = mode;
            record(std::string("mode ") + modeName(mode));
            break;
        }
        case LiveKey::Car: {
            // A localCar() of 0 makes the car present; any other value makes it absent.
            const bool present = host.game.localCar() == 0;
            host.game.setCarPresent(present);
            record(present ? "car present" : "car absent");
            break;
        }
        case LiveKey::Plugins:
            // Unloads when any plug-in is loaded, else loads; "load" is recorded before the load
            // runs, so it is recorded even when loading fails and its message is returned.
            if (game.anyLoaded()) {
                game.unload({});
                record("unload");
            } else {
                bool refused = false;
                record("load");
                return game.load({}, refused);
            }
            break;
        default: break;
    }
    return {};
}

}  // namespace Velmora::Sim
