#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "velmora/export.h"

namespace Velmora::Host {
class HostState;
struct CvarEntry;
using OwnerId = std::uint32_t;
}  // namespace Velmora::Host

class CVarWrapper;

// Called after every set of the variable: the text it held before, and the variable.
using CvarChangedCallback = std::function<void(const std::string& oldValue, CVarWrapper cvar)>;

// A console variable of the host. Tests false when the host does not know the
// name it was looked up by, or has removed the variable since; every read then
// gives zero and every write is dropped.
class VELMORA_SDK_API CVarWrapper {
public:
    CVarWrapper() = default;
    // The host's: a wrapper of the variable as it is now.
    CVarWrapper(Velmora::Host::HostState* host, Velmora::Host::CvarEntry* entry, Velmora::Host::OwnerId owner);

    explicit operator bool() const { return live() != nullptr; }

    std::string getStringValue() const;
    bool getBoolValue() const;
    int getIntValue() const;
    float getFloatValue() const;

    void setValue(int value);
    void setValue(float value);
    void setValue(const std::string& text);

    // Runs after every set, in the order attached; removed when the owner unloads.
    void addOnValueChanged(CvarChangedCallback callback);

private:
    // The variable, or null when there is none or the host has removed it.
    Velmora::Host::CvarEntry* live() const;

    Velmora::Host::HostState* host_ = nullptr;
    Velmora::Host::CvarEntry* entry_ = nullptr;
    std::uint64_t generation_ = 0;  // the entry's count of removals when this wrapper was made
    Velmora::Host::OwnerId owner_ = 0;
};

// One plug-in's view of the host console: its registrations are tagged with the plug-in.
class VELMORA_SDK_API CVarManagerWrapper {
public:
    CVarManagerWrapper(Velmora::Host::HostState* host, Velmora::Host::OwnerId owner) : host_(host), owner_(owner) {}

    // Registers a variable, or returns the existing one of that name unchanged
    // (a variable outlives the plug-in that registered it). The flags are kept
    // for the console's listing only. Limits clamp every value set later.
    CVarWrapper registerCvar(const std::string& name, const std::string& defaultValue,
                             const std::string& description = "", bool searchable = true,
                             bool hasMin = false, float min = 0.0f, bool hasMax = false, float max = 0.0f,
                             bool saveToConfig = true);

    // A wrapper that tests false when no variable has that name.
    CVarWrapper getCvar(std::string_view name) const;

    // One line in the host console.
    void log(std::string_view text) const;

    Velmora::Host::OwnerId owner() const { return owner_; }

private:
    Velmora::Host::HostState* host_;
    Velmora::Host::OwnerId owner_;
};
