/*
 * Implements the plug-in-facing game wrappers on top of the host. Object wrappers hold only an
 * address. On each call they ask the process-wide ObjectTable whether a live object of the
 * expected kind sits there, and fall back to false, zero or an empty string otherwise. GameWrapper
 * turns plug-in callbacks into raw event-bus hooks tagged with its owner, registers drawables, and
 * reads the host's game state.
 */
#include "velmora/host.h"

using Velmora::Host::GameObject;
using Velmora::Host::ObjectKind;
using Velmora::Host::ObjectTable;

namespace {
GameObject* lookUp(std::uintptr_t address, ObjectKind kind) {
    return ObjectTable::instance().find(address, kind);
}
}  // namespace

ActorWrapper::operator bool() const {
    // Any live object counts as an actor except a stat event, so car, server, pickup and
    // boost-component addresses all test true.
    return ObjectTable::instance().findActor(memory_address) != nullptr;
}

ServerWrapper::operator bool() const {
    // Address 0, any address that is not exactly a slot of the table, a freed slot, and a slot of
    // another kind all test false.
    return lookUp(memory_address, ObjectKind::Server) != nullptr;
}

PriWrapper::operator bool() const {
    return lookUp(memory_address, ObjectKind::Pri) != nullptr;
}

BoostWrapper::operator bool() const {
    return lookUp(memory_address, ObjectKind::BoostComponent) != nullptr;
}

float BoostWrapper::GetCurrentBoostAmount() const {
    const GameObject* boost = lookUp(memory_address, ObjectKind::BoostComponent);
    return boost ? boost->boostAmount : 0.0f;
}

float BoostWrapper::GetBoostConsumptionRate() const {
    const GameObject* boost = lookUp(memory_address, ObjectKind::BoostComponent);
    return boost ? boost->consumptionRate : 0.0f;
}

bool BoostWrapper::CanActivate() const {
    const GameObject* boost = lookUp(memory_address, ObjectKind::BoostComponent);
    return boost && boost->canActivate;
}

BoostWrapper VehicleWrapper::GetBoostComponent() const {
    const GameObject* car = lookUp(memory_address, ObjectKind::Car);
    // A missing car yields a wrapper at address 0, which never matches a slot and so tests false.
    return BoostWrapper(car ? car->boostComponent : 0);
}

CarWrapper::operator bool() const {
    return lookUp(memory_address, ObjectKind::Car) != nullptr;
}

BoostPickupWrapper::operator bool() const {
    return lookUp(memory_address, ObjectKind::BoostPickup) != nullptr;
}

float BoostPickupWrapper::GetBoostAmount() const {
    const GameObject* pickup = lookUp(memory_address, ObjectKind::BoostPickup);
    return pickup ? pickup->boostAmount : 0.0f;
}

StatEventWrapper::operator bool() const {
    return lookUp(memory_address, ObjectKind::StatEvent) != nullptr;
}

std::string StatEventWrapper::GetEventName() const {
    const GameObject* event = lookUp(memory_address, ObjectKind::StatEvent);
    return event ? event->eventName : std::string();
}

void GameWrapper::HookEvent(const std::string& eventName, EventCallback callback) {
    // Registrations from an owner already marked faulty are dropped silently.
    if (host_->isFaulty(owner_)) return;
    auto& events = host_->events;
    events.hook(events.intern(eventName), owner_, Velmora::Host::HookKind::Plain,
                [callback = std::move(callback)](std::uintptr_t, void*, const std::string& name) { callback(name); });
}

template <class Caller>
void GameWrapper::HookEventWithCallerPost(const std::string& eventName, CallerEventCallback<Caller> callback) {
    // The hook kind is fixed at compile time: ServerWrapper callers are tagged ServerCaller, and
    // every other Caller is tagged ActorCaller.
    constexpr auto kind = std::is_same_v<Caller, ServerWrapper> ? Velmora::Host::HookKind::ServerCaller
                                                                : Velmora::Host::HookKind::ActorCaller;
    if (host_->isFaulty(owner_)) return;
    auto& events = host_->events;
    events.hook(events.intern(eventName), owner_, kind,
                [callback = std::move(callback)](std::uintptr_t caller, void* params, const std::string& name) {
                    callback(Caller(caller), params, name);
                });
}

// These are exported explicit instantiations for the two Caller types, since the template body
// lives in this file.
template VELMORA_SDK_API void GameWrapper::HookEventWithCallerPost<ActorWrapper>(const std::string&,
                                                                                CallerEventCallback<ActorWrapper>);
template VELMORA_SDK_API void GameWrapper::HookEventWithCallerPost<ServerWrapper>(const std::string&,
                                                                                 CallerEventCallback<ServerWrapper>);

void GameWrapper::RegisterDrawable(DrawableCallback callback) {
    if (host_->isFaulty(owner_)) return;
    host_->drawables.add(owner_, std::move(callback));
}

bool GameWrapper::IsInOnlineGame() const {
    return host_->game.mode == Velmora::Host::GameMode::Online;
}

bool GameWrapper::IsInFreeplay() const {
    return host_->game.mode == Velmora::Host::GameMode::Freeplay;
}

CarWrapper GameWrapper::GetLocalCar() const {
    return CarWrapper(host_->game.localCar());
}
