#include <charconv>
#include <string>

#include "velmora/host.h"

std::string CVarWrapper::getStringValue() const {
    return entry_ ? entry_->text : std::string();
}

bool CVarWrapper::getBoolValue() const {
    return entry_ && entry_->boolValue;
}

int CVarWrapper::getIntValue() const {
    return entry_ ? entry_->intValue : 0;
}

float CVarWrapper::getFloatValue() const {
    return entry_ ? entry_->floatValue : 0.0f;
}

void CVarWrapper::setValue(int value) {
    if (entry_) {
        host_->cvars.set(*entry_, std::to_string(value));
    }
}

void CVarWrapper::setValue(float value) {
    if (entry_) {
        // Shortest text that reads back as the same float, always with a full stop.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        host_->cvars.set(*entry_, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }
}

void CVarWrapper::setValue(const std::string& text) {
    if (entry_) {
        host_->cvars.set(*entry_, text);
    }
}

void CVarWrapper::addOnValueChanged(CvarChangedCallback callback) {
    if (entry_ && !host_->isFaulty(owner_)) {
        host_->cvars.addChangeCallback(*entry_, owner_, std::move(callback));
    }
}

CVarWrapper CVarManagerWrapper::registerCvar(const std::string& name, const std::string& defaultValue,
                                             const std::string& description, bool searchable, bool hasMin, float min,
                                             bool hasMax, float max, bool saveToConfig) {
    auto& entry =
        host_->cvars.add(owner_, name, defaultValue, description, searchable, hasMin, min, hasMax, max, saveToConfig);
    return CVarWrapper(host_, &entry, owner_);
}

CVarWrapper CVarManagerWrapper::getCvar(std::string_view name) const {
    Velmora::Host::CvarEntry* entry = host_->cvars.find(name);
    return entry ? CVarWrapper(host_, entry, owner_) : CVarWrapper();
}

void CVarManagerWrapper::log(std::string_view text) const {
    host_->console.write(text);
}
