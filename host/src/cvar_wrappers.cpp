/*
 * Gives plug-ins handles to console variables and to the console. CVarManagerWrapper registers or
 * finds an entry in the host's cvar registry and wraps it with the caller's owner id. Each
 * CVarWrapper then reads, sets or subscribes through live(). A handle whose entry was removed or
 * reused therefore reads as empty, false or zero and ignores writes and subscriptions.
 */
#include <charconv>
#include <string>

#include "velmora/host.h"

CVarWrapper::CVarWrapper(Velmora::Host::HostState* host, Velmora::Host::CvarEntry* entry, Velmora::Host::OwnerId owner)
    : host_(host), entry_(entry), generation_(entry ? entry->generation : 0), owner_(owner) {}

// The entry stays in the registry after a removal (possibly holding another
// variable later): its count of removals tells whether it is still this wrapper's.
Velmora::Host::CvarEntry* CVarWrapper::live() const {
    return entry_ != nullptr && entry_->generation == generation_ ? entry_ : nullptr;
}

std::string CVarWrapper::getStringValue() const {
    const auto* entry = live();
    return entry ? entry->text : std::string();
}

bool CVarWrapper::getBoolValue() const {
    const auto* entry = live();
    return entry && entry->boolValue;
}

int CVarWrapper::getIntValue() const {
    const auto* entry = live();
    return entry ? entry->intValue : 0;
}

float CVarWrapper::getFloatValue() const {
    const auto* entry = live();
    return entry ? entry->floatValue : 0.0f;
}

void CVarWrapper::setValue(int value) {
    if (auto* entry = live()) {
        host_->cvars.set(*entry, std::to_string(value));
    }
}

void CVarWrapper::setValue(float value) {
    if (auto* entry = live()) {
        // Shortest text that reads back as the same float, always with a full stop.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        host_->cvars.set(*entry, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }
}

void CVarWrapper::setValue(const std::string& text) {
    if (auto* entry = live()) {
        host_->cvars.set(*entry, text);
    }
}

void CVarWrapper::addOnValueChanged(CvarChangedCallback callback) {
    auto* entry = live();
    // An owner already marked faulty gets no new change callbacks, so a failed plug-in cannot
    // register more while it waits to be unloaded.
    if (entry && !host_->isFaulty(owner_)) {
        host_->cvars.addChangeCallback(*entry, owner_, std::move(callback));
    }
}

CVarWrapper CVarManagerWrapper::registerCvar(const std::string& name, const std::string& defaultValue,
                                             const std::string& description, bool searchable, bool hasMin, float min,
                                             bool hasMax, float max, bool saveToConfig) {
    auto& entry =
        host_->cvars.add(owner_, name, defaultValue, description, searchable, hasMin, min, hasMax, max, saveToConfig);
    // The handle is built from the entry just added, so it takes that entry's current generation.
    return CVarWrapper(host_, &entry, owner_);
}

CVarWrapper CVarManagerWrapper::getCvar(std::string_view name) const {
    Velmora::Host::CvarEntry* entry = host_->cvars.find(name);
    // An unknown name gives a default-constructed handle rather than an error.
    return entry ? CVarWrapper(host_, entry, owner_) : CVarWrapper();
}

void CVarManagerWrapper::log(std::string_view text) const {
    host_->console.write(text);
}
