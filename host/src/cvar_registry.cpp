#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "velmora/host.h"

namespace Velmora::Host {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// The number a console reads from the text: the longest leading decimal number
// ("12abc" is 12), "true"/"false" as 1/0, anything else 0. Locale plays no part.
double numberFrom(std::string_view text) {
    text = trimmed(text);
    if (equalsIgnoringCase(text, "true")) return 1.0;
    if (equalsIgnoringCase(text, "false")) return 0.0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || std::isnan(value)) return 0.0;
    (void)end;
    return value;
}

std::string shortestText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

CvarEntry& CvarRegistry::add(OwnerId owner, std::string_view name, std::string_view defaultValue,
                             std::string_view description, bool searchable, bool hasMin, float min, bool hasMax,
                             float max, bool saveToConfig) {
    if (CvarEntry* existing = find(name)) {
        return *existing;
    }
    CvarEntry& entry = freeSlots_.empty() ? entries_.emplace_back() : *freeSlots_.back();
    if (!freeSlots_.empty()) {
        freeSlots_.pop_back();
        // A fresh variable in a used slot; the count of removals stays, so the old wrappers stay false.
        const std::uint64_t generation = entry.generation;
        entry = CvarEntry{};
        entry.generation = generation;
    }
    entry.name = name;
    entry.defaultValue = defaultValue;
    entry.description = description;
    entry.searchable = searchable;
    entry.hasMin = hasMin;
    entry.min = min;
    entry.hasMax = hasMax;
    entry.max = max;
    entry.saveToConfig = saveToConfig;
    entry.registeredBy = owner;
    order_.push_back(&entry);
    byName_.emplace(entry.name, &entry);

    // The default goes through the same clamping and parsing as every later value,
    // but nothing is attached yet, so no callback runs.
    set(entry, defaultValue);
    return entry;
}

CvarEntry* CvarRegistry::find(std::string_view name) {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void CvarRegistry::set(CvarEntry& entry, std::string_view text) {
    std::string oldValue = std::move(entry.text);
    double number = numberFrom(text);
    const bool belowMin = entry.hasMin && number < entry.min;
    const bool aboveMax = entry.hasMax && number > entry.max;
    if (belowMin || aboveMax) {
        number = belowMin ? entry.min : entry.max;
        entry.text = shortestText(static_cast<float>(number));
    } else {
        entry.text = text;
    }
    // A double beyond float's range has no float: the cast would be undefined
    // (in practice an infinity). Such a value stands for the largest float.
    constexpr double kLargestFloat = std::numeric_limits<float>::max();
    entry.floatValue = static_cast<float>(std::isinf(number) ? number : std::clamp(number, -kLargestFloat, kLargestFloat));
    // Saturate rather than overflow for values beyond int.
    const double truncated = std::trunc(number);
    entry.intValue = truncated >= 2147483647.0    ? 2147483647
                     : truncated <= -2147483648.0 ? static_cast<int>(-2147483647 - 1)
                                                  : static_cast<int>(truncated);
    entry.boolValue = entry.intValue != 0;

    // By index: a callback may attach another callback to this variable. One
    // may also remove the variable (and a new one may take its slot): then the rest do not run.
    const std::uint64_t generation = entry.generation;
    for (std::size_t i = 0; i < entry.changeCallbacks.size() && entry.generation == generation; ++i) {
        const CvarEntry::ChangeCallback& attached = entry.changeCallbacks[i];
        if (!attached.live || !attached.callback) continue;
        const OwnerId owner = attached.owner;
        try {
            // A copy: the callback may attach another one, which moves the list.
            CvarChangedCallback run = attached.callback;
            run(oldValue, CVarWrapper(&host_, &entry, owner));
        } catch (...) {
            host_.pluginFailed(owner, "change callback of \"" + entry.name + "\"");
        }
    }
}

bool CvarRegistry::remove(std::string_view name) {
    const auto found = byName_.find(name);
    if (found == byName_.end()) {
        return false;
    }
    CvarEntry* entry = found->second;
    byName_.erase(found);
    std::erase(order_, entry);
    ++entry->generation;
    // Cleared, not destroyed: a change callback of this variable may be running, from a copy.
    entry->changeCallbacks.clear();
    entry->name.clear();
    freeSlots_.push_back(entry);
    return true;
}

void CvarRegistry::addChangeCallback(CvarEntry& entry, OwnerId owner, CvarChangedCallback callback) {
    entry.changeCallbacks.push_back({owner, std::move(callback)});
}

void CvarRegistry::removeChangeCallbacksOf(OwnerId owner) {
    for (CvarEntry* entry : order_) {
        std::erase_if(entry->changeCallbacks, [owner](const CvarEntry::ChangeCallback& c) { return c.owner == owner; });
    }
}

void CvarRegistry::disableChangeCallbacksOf(OwnerId owner) {
    for (CvarEntry* entry : order_) {
        for (CvarEntry::ChangeCallback& attached : entry->changeCallbacks) {
            if (attached.owner == owner) attached.live = false;
        }
    }
}

std::size_t CvarRegistry::changeCallbackCount(OwnerId owner) const {
    std::size_t count = 0;
    for (const CvarEntry* entry : order_) {
        count += static_cast<std::size_t>(std::count_if(entry->changeCallbacks.begin(), entry->changeCallbacks.end(),
                                                        [owner](const auto& c) { return c.owner == owner; }));
    }
    return count;
}

}  // namespace Velmora::Host
