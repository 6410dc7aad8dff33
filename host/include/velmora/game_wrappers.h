#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "velmora/canvas_wrapper.h"
#include "velmora/export.h"

namespace Velmora::Host {
class HostState;
using OwnerId = std::uint32_t;
}  // namespace Velmora::Host

// Game-object wrappers hold nothing but the object's address. Every read checks
// the address against the game's object table first: a wrapper whose address is
// not a live object of its kind tests false and reads zeros, and nothing ever
// dereferences freed or foreign memory.

class VELMORA_SDK_API ObjectWrapper {
public:
    ObjectWrapper() = default;
    explicit ObjectWrapper(std::uintptr_t address) : memory_address(address) {}

    // Kept first: the first machine word of every wrapper is the object's address.
    std::uintptr_t memory_address = 0;
};

class VELMORA_SDK_API ActorWrapper : public ObjectWrapper {
public:
    using ObjectWrapper::ObjectWrapper;
    explicit operator bool() const;  // a live actor of any kind
};

class VELMORA_SDK_API ServerWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    explicit operator bool() const;
};

class VELMORA_SDK_API PriWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    explicit operator bool() const;
};

class VELMORA_SDK_API BoostWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    explicit operator bool() const;
    float GetCurrentBoostAmount() const;   // 0 to 100
    float GetBoostConsumptionRate() const; // a full tank is 1.0: boosting drains rate x 100 per second
    bool CanActivate() const;
};

class VELMORA_SDK_API VehicleWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    BoostWrapper GetBoostComponent() const;
};

class VELMORA_SDK_API CarWrapper : public VehicleWrapper {
public:
    using VehicleWrapper::VehicleWrapper;
    explicit operator bool() const;
};

class VELMORA_SDK_API BoostPickupWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    explicit operator bool() const;
    float GetBoostAmount() const;
};

class VELMORA_SDK_API StatEventWrapper : public ObjectWrapper {
public:
    using ObjectWrapper::ObjectWrapper;
    explicit operator bool() const;
    std::string GetEventName() const;  // empty when not a live stat event
};

// Callbacks receive the event name by reference: the host neither copies it nor looks it up per call.
using EventCallback = std::function<void(const std::string& eventName)>;
template <class Caller>
using CallerEventCallback = std::function<void(Caller caller, void* params, const std::string& eventName)>;
using DrawableCallback = std::function<void(CanvasWrapper canvas)>;

// One plug-in's view of the running game: its hooks and drawables are tagged with the plug-in.
class VELMORA_SDK_API GameWrapper {
public:
    GameWrapper(Velmora::Host::HostState* host, Velmora::Host::OwnerId owner) : host_(host), owner_(owner) {}

    // Calls back, in registration order, each time the game function of that exact name runs.
    void HookEvent(const std::string& eventName, EventCallback callback);
    // Calls back after the function has run, with its caller and the address of its parameter block.
    // Instantiated for ActorWrapper and ServerWrapper.
    template <class Caller>
    void HookEventWithCallerPost(const std::string& eventName, CallerEventCallback<Caller> callback);
    // Calls back once per rendered frame.
    void RegisterDrawable(DrawableCallback callback);

    bool IsInOnlineGame() const;
    bool IsInFreeplay() const;
    CarWrapper GetLocalCar() const;  // tests false when there is no local car

    Velmora::Host::OwnerId owner() const { return owner_; }

private:
    Velmora::Host::HostState* host_;
    Velmora::Host::OwnerId owner_;
};

extern template VELMORA_SDK_API void GameWrapper::HookEventWithCallerPost<ActorWrapper>(
    const std::string&, CallerEventCallback<ActorWrapper>);
extern template VELMORA_SDK_API void GameWrapper::HookEventWithCallerPost<ServerWrapper>(
    const std::string&, CallerEventCallback<ServerWrapper>);
