#pragma once

// The host's side of pluginsdk: what a host program (and a test) uses to run
// plug-ins over the simulated game. Plug-ins never include this header.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velmora/canvas_wrapper.h"
#include "velmora/cvar_wrappers.h"
#include "velmora/export.h"
#include "velmora/game_wrappers.h"

namespace Velmora {
// The host's times are wall-clock readings: 100 ns ticks since 1970-01-01 00:00 UTC.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
}  // namespace Velmora

namespace Velmora::Host {

// Who made a registration. 0 is the host itself; each loaded plug-in gets its own.
using OwnerId = std::uint32_t;
inline constexpr OwnerId kHostOwner = 0;

// ---------------------------------------------------------------- console log

class VELMORA_SDK_API Console {
public:
    using Sink = std::function<void(const std::string& line)>;

    // The log keeps only the newest lines, so that a long session's memory stays flat.
    static constexpr std::size_t kKeptLines = 10'000;

    // One line, kept in order and passed to the sink at once.
    void write(std::string_view line);
    // The kept lines, oldest first.
    std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }
    // Every line ever written, the ones no longer kept included.
    std::uint64_t written() const { return written_; }
    // The kept lines written after the first `mark` lines ever written,
    // oldest first, by reference (valid until the next write): what a check
    // of the newest lines looks at costs what it looks at, not the whole log.
    std::vector<std::string_view> linesAfter(std::uint64_t mark) const;
    void clear() { lines_.clear(); }
    void setSink(Sink sink) { sink_ = std::move(sink); }

private:
    std::deque<std::string> lines_;
    std::uint64_t written_ = 0;
    Sink sink_;
};

// ---------------------------------------------------------- console variables

struct CvarEntry {
    std::string name;
    std::string defaultValue;
    std::string description;
    bool searchable = true;
    bool hasMin = false;
    float min = 0.0f;
    bool hasMax = false;
    float max = 0.0f;
    bool saveToConfig = true;
    OwnerId registeredBy = kHostOwner;
    // Counts the removals of whatever variable this slot held: a wrapper made
    // before a removal carries an older count and tests false from then on.
    std::uint64_t generation = 0;

    // The value is held as text; the numeric readings are parsed once per set.
    std::string text;
    float floatValue = 0.0f;
    int intValue = 0;
    bool boolValue = false;

    struct ChangeCallback {
        OwnerId owner;
        CvarChangedCallback callback;
        bool live = true;  // false once its owner is faulty
    };
    std::vector<ChangeCallback> changeCallbacks;
};

class VELMORA_SDK_API CvarRegistry {
public:
    explicit CvarRegistry(HostState& host) : host_(host) {}

    // Adds a variable, or returns the existing one of that name unchanged.
    CvarEntry& add(OwnerId owner, std::string_view name, std::string_view defaultValue,
                   std::string_view description, bool searchable, bool hasMin, float min, bool hasMax, float max,
                   bool saveToConfig);
    CvarEntry* find(std::string_view name);
    const std::vector<CvarEntry*>& inOrder() const { return order_; }  // registration order

    // Removes the variable of that name as if it had never been registered:
    // the name is free for a new registration (which starts from its own
    // default), its change callbacks go with it, and every CVarWrapper of it
    // tests false from now on, reading zeros and dropping writes, whoever holds
    // it (a plug-in that kept one, a change callback of this very variable that
    // is running: the callbacks after it in that set do not run). The host's
    // call, for a user at the console; a plug-in has no way to make it. False,
    // and nothing changes, when no variable has that name.
    bool remove(std::string_view name);

    // Sets the value as a console does: numbers are clamped to the limits, then
    // the change callbacks run in the order attached, each behind the host's
    // wall (HostState::pluginFailed), none of a faulty plug-in.
    void set(CvarEntry& entry, std::string_view text);
    void addChangeCallback(CvarEntry& entry, OwnerId owner, CvarChangedCallback callback);
    void removeChangeCallbacksOf(OwnerId owner);
    void disableChangeCallbacksOf(OwnerId owner);  // they stay attached but never run again
    std::size_t changeCallbackCount(OwnerId owner) const;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    HostState& host_;
    std::deque<CvarEntry> entries_;  // stable addresses: wrappers point into it
    std::vector<CvarEntry*> freeSlots_;  // removed variables' entries, for the next registrations
    std::vector<CvarEntry*> order_;
    std::unordered_map<std::string, CvarEntry*, NameHash, std::equal_to<>> byName_;
};

// ---------------------------------------------------------------- event hooks

using EventId = std::uint32_t;
// What a hook receives: the caller's object address, the parameter block and the event's name.
using RawEventCallback = std::function<void(std::uintptr_t caller, void* params, const std::string& eventName)>;

enum class HookKind : std::uint8_t { Plain, ActorCaller, ServerCaller };

struct HookInfo {
    OwnerId owner;
    HookKind kind;
    std::string eventName;
};

class VELMORA_SDK_API EventBus {
public:
    // A bus of its own: an exception out of a callback goes on to the caller of fire.
    EventBus() = default;
    // The host's bus: an exception out of a callback stops at the host's wall (HostState::pluginFailed).
    explicit EventBus(HostState& host) : host_(&host) {}

    // Event names are interned once; firing by id neither hashes nor copies the name.
    EventId intern(std::string_view eventName);
    const std::string& name(EventId id) const { return events_[id]->name; }

    void hook(EventId id, OwnerId owner, HookKind kind, RawEventCallback callback);
    // Runs the event's callbacks in registration order, none of a faulty
    // plug-in (not even the ones after its fault in the same firing).
    void fire(EventId id, std::uintptr_t caller = 0, void* params = nullptr);
    void fire(std::string_view eventName, std::uintptr_t caller = 0, void* params = nullptr);

    void removeHooksOf(OwnerId owner);
    void disableHooksOf(OwnerId owner);  // they stay registered but never run again
    std::vector<HookInfo> hooksInOrder() const;  // every hook, in registration order
    std::size_t hookCount(OwnerId owner) const;
    // Whether firing the event now would run any callback: false when none is
    // hooked or all that are belong to faulty plug-ins. Firing it then is
    // unheard: a host may leave it out (GameDriver::wait does).
    bool isHeard(EventId id) const;

private:
    struct Hook {
        std::uint64_t sequence;
        OwnerId owner;
        HookKind kind;
        bool live;  // false once its owner is faulty
        RawEventCallback callback;
    };
    struct Event {
        std::string name;
        std::vector<Hook> hooks;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void hookFailed(OwnerId owner, const std::string& eventName);

    // Each event at a fixed address: a callback may intern a new event while its own event's name is in use.
    std::vector<std::unique_ptr<Event>> events_;
    std::unordered_map<std::string, EventId, NameHash, std::equal_to<>> ids_;
    std::uint64_t nextSequence_ = 0;
    HostState* host_ = nullptr;
};

// ------------------------------------------------------------ canvas, drawables

struct CanvasCall {
    enum class Kind : std::uint8_t { SetPosition, SetColor, DrawString };
    Kind kind;
    Vector2F position;  // SetPosition: the new one; DrawString: where the text goes
    LinearColor color;  // SetColor: the new one; DrawString: the text's colour
    std::string text;   // DrawString only
    float xScale = 0.0f;
    float yScale = 0.0f;
    bool dropShadow = false;
    bool wrap = false;
};

// Records every call of one frame, in order; the renderer draws the DrawString calls.
class VELMORA_SDK_API Canvas {
public:
    void setPosition(Vector2F position);
    void setColor(LinearColor color);
    void drawString(std::string_view text, float xScale, float yScale, bool dropShadow, bool wrap);

    const std::vector<CanvasCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }  // the position and the colour stay: the game keeps them per canvas

private:
    std::vector<CanvasCall> calls_;
    Vector2F position_;
    LinearColor color_{255.0f, 255.0f, 255.0f, 255.0f};
};

class VELMORA_SDK_API DrawableList {
public:
    // A list of its own: an exception out of a drawable goes on to the caller of drawAll.
    DrawableList() = default;
    // The host's list: an exception out of a drawable stops at the host's wall (HostState::pluginFailed).
    explicit DrawableList(HostState& host) : host_(&host) {}

    void add(OwnerId owner, DrawableCallback callback);
    // Runs every drawable once, in registration order, none of a faulty plug-in.
    void drawAll(Canvas& canvas);
    void removeOf(OwnerId owner);
    void disableOf(OwnerId owner);  // they stay registered but never run again
    std::size_t count(OwnerId owner) const;
    std::vector<OwnerId> ownersInOrder() const;  // the owner of each drawable, in registration order

private:
    struct Drawable {
        OwnerId owner;
        DrawableCallback callback;
        bool live = true;  // false once its owner is faulty
    };
    std::vector<Drawable> drawables_;
    HostState* host_ = nullptr;
};

// ---------------------------------------------------------- the game's objects

enum class ObjectKind : std::uint8_t { None, Car, BoostComponent, BoostPickup, Server, Pri, StatEvent };

// One object of the game. Which fields mean something depends on the kind.
struct GameObject {
    ObjectKind kind = ObjectKind::None;
    bool canActivate = false;       // BoostComponent
    bool boosting = false;          // BoostComponent
    float boostAmount = 0.0f;       // BoostComponent: the tank, 0 to 100; BoostPickup: what the pad gives
    float consumptionRate = 0.0f;   // BoostComponent
    std::uintptr_t boostComponent = 0;  // Car: its boost component, 0 when it has none
    std::string eventName;          // StatEvent
};

// The game process's object table, one per process as in a real game: wrappers
// are built from bare addresses, so lookups must not need any other context.
class VELMORA_SDK_API ObjectTable {
public:
    static ObjectTable& instance();

    std::uintptr_t create(ObjectKind kind);  // throws std::length_error when full
    void destroy(std::uintptr_t address);

    // The live object at that address if it is of that kind, else null. Only
    // the table's own memory is read, whatever the address.
    GameObject* find(std::uintptr_t address, ObjectKind kind);
    // The live object at that address if it is an actor (anything but a stat event).
    GameObject* findActor(std::uintptr_t address);
    std::size_t liveCount() const { return live_; }

    static constexpr std::size_t kCapacity = 4096;

private:
    ObjectTable();
    GameObject* slotAt(std::uintptr_t address);
    std::vector<GameObject> slots_;      // never past kCapacity, so never moved
    std::vector<std::uint32_t> free_;    // slots given back, handed out again first
    std::size_t live_ = 0;
};

// --------------------------------------------------------- the simulated game

enum class GameMode : std::uint8_t { Offline, Online, Freeplay };

// Where the match stands, as the game shows it. None is before the game has
// raised any of the events below.
enum class MatchPhase : std::uint8_t { None, MainMenu, Countdown, Playing, Over };

// A match's countdown lasts 3 s; play begins when it ends.
inline constexpr std::int64_t kCountdownTicks = 3 * kTicksPerSecond;

// The local player's car as the game reports it. The car and its boost component
// are objects of the table for the life of the game; "absent" means the game
// does not report them.
class VELMORA_SDK_API SimulatedGame {
public:
    SimulatedGame();
    ~SimulatedGame();
    SimulatedGame(const SimulatedGame&) = delete;
    SimulatedGame& operator=(const SimulatedGame&) = delete;

    GameMode mode = GameMode::Offline;

    // What the game shows of the match and the pads, for the host's own view
    // (plug-ins see none of it). Whoever plays the game's part sets these where
    // the game raises its events, times on the wall clock: the main menu, a
    // countdown (a match start begins one too), the match's end, a pad taken.
    MatchPhase phase = MatchPhase::None;  // as last raised: a countdown turns into play by itself (phaseAt)
    std::int64_t phaseSinceTicks = 0;     // when that phase began
    std::int64_t playSinceTicks = 0;      // when the last match's play began (or begins): its countdown + 3 s
    bool padTaken = false;                // whether any pad has been taken yet
    std::int64_t padTakenTicks = 0;       // when the last pad was taken
    float padTakenAmount = 0.0f;          // what it gave
    bool padTakenByLocalCar = false;      // taken by the local car, not another one

    // Sets the phase that began at `ticks` as the game raises it (Countdown for
    // a match start or a countdown, MainMenu, Over).
    void beginPhase(MatchPhase raised, std::int64_t ticks) {
        phase = raised;
        phaseSinceTicks = ticks;
        if (raised == MatchPhase::Countdown) playSinceTicks = ticks + kCountdownTicks;
    }
    // The phase at `now`: Playing once a countdown has run its 3 s.
    MatchPhase phaseAt(std::int64_t now) const {
        return phase == MatchPhase::Countdown && now >= playSinceTicks ? MatchPhase::Playing : phase;
    }

    void setCarPresent(bool present) { carPresent_ = present; }
    bool carPresent() const { return carPresent_; }
    void setBoostComponentPresent(bool present);
    bool boostComponentPresent() const;

    std::uintptr_t localCar() const { return carPresent_ ? car_ : 0; }  // 0 when absent
    std::uintptr_t server() const { return server_; }                  // the caller of HUD events
    // Another player's car, the caller of the events that another car raises.
    // It is always there, with a boost component of its own whose tank stays
    // full (100), rate 1, able to boost: nothing of it is the local car's.
    std::uintptr_t otherCar() const { return otherCar_; }

    GameObject& boost();  // the boost component's state, whether reported or not
    const GameObject& boost() const;

    // Moves the world on: while the car boosts, the tank drains rate x 100 per
    // second and stops at exactly 0, where the car stops boosting.
    void advance(double seconds);

private:
    bool carPresent_ = true;
    std::uintptr_t car_;
    std::uintptr_t boostComponent_;
    std::uintptr_t server_;
    std::uintptr_t otherCar_;
    std::uintptr_t otherBoostComponent_;
};

// ----------------------------------------------------------------- the host

// Everything one host holds for the plug-ins it runs.
class VELMORA_SDK_API HostState {
public:
    HostState();
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    Console console;
    CvarRegistry cvars{*this};
    EventBus events{*this};
    DrawableList drawables{*this};
    Canvas canvas;
    SimulatedGame game;

    // A new identity for a plug-in being loaded. `name` (its display name, or
    // its file name) is what the host's messages call it; without one it is
    // "plug-in N".
    OwnerId newOwner(std::string_view name = {});
    // Forgets a plug-in that is gone: its name and whether it was faulty.
    void forgetOwner(OwnerId owner);
    // What the host's messages call an owner: "the host", the name given to
    // newOwner, or "plug-in N" when it had none (or is forgotten).
    std::string ownerName(OwnerId owner) const;
    // The wrappers handed to that plug-in: everything registered through them is tagged with it.
    std::shared_ptr<CVarManagerWrapper> cvarManagerFor(OwnerId owner);
    std::shared_ptr<GameWrapper> gameWrapperFor(OwnerId owner);
    // Removes the plug-in's hooks, drawables and change callbacks; its variables stay.
    void removeRegistrationsOf(OwnerId owner);

    // One rendered frame: the canvas is cleared and every drawable runs once.
    void renderFrame();

    // ---- the host's wall: nothing a plug-in throws goes past it
    //
    // Every call into a plug-in is made behind the wall: the hooks, drawables
    // and change callbacks above by the host's registries themselves, the
    // entry points, onLoad, onUnload and the settings page by the host program
    // (callPlugin). A plug-in that lets an exception out is faulty from then on:
    // none of its hooks, drawables or change callbacks runs again, not even
    // later in the same firing, and new registrations from it are dropped. The
    // host program unloads it at its next safe point (never inside a firing,
    // never from inside one of the plug-in's own calls); onUnload and
    // releaseEntry still run then, behind the wall too. Per plug-in: the others
    // and the host's own registrations go on.

    // Runs `call`, a call into the plug-in `owner`, behind the wall: true when
    // it returned, false when it let an exception out (then reported as by
    // pluginFailed). It runs whether or not the plug-in is faulty: check
    // isFaulty first where a faulty plug-in must not be called.
    template <class Call>
    bool callPlugin(OwnerId owner, std::string_view callback, Call&& call) {
        try {
            call();
            return true;
        } catch (...) {
            pluginFailed(owner, callback);
            return false;
        }
    }

    // Call only inside a catch handler, for what a call into the plug-in
    // `owner` let out; `callback` names the call: "onLoad", "drawable",
    // hook "EVENT", change callback of "VARIABLE", "drawSettingsPage"...
    // Logs one console line naming the plug-in, the callback and the
    // exception's text, keeps it for takeFaults, and makes the plug-in faulty
    // (see above). The host's own registrations (kHostOwner) are not behind
    // the wall: their exception is rethrown.
    void pluginFailed(OwnerId owner, std::string_view callback);
    bool isFaulty(OwnerId owner) const;
    // The console lines of the faults since the last call, oldest first (at
    // most kKeptFaults of them): a host program reports them as failures.
    std::vector<std::string> takeFaults();
    static constexpr std::size_t kKeptFaults = 100;

private:
    struct Owner {
        OwnerId id;
        std::string name;
        bool faulty = false;
    };
    Owner* ownerRecord(OwnerId owner);
    const Owner* ownerRecord(OwnerId owner) const;

    OwnerId lastOwner_ = kHostOwner;
    std::vector<Owner> owners_;  // the named or faulty ones that are not forgotten
    std::vector<std::string> faults_;
};

}  // namespace Velmora::Host
