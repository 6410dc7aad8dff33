/*
 * Maps event names to small ids and keeps, for each event, the callbacks that owners have hooked,
 * in hook order. intern assigns ids, hook appends, and fire runs the live hooks of one event. fire
 * hands any exception to the host as a plug-in fault, which turns that owner's hooks off in place.
 * Every hook takes a sequence number from one counter shared by all events, and hooksInOrder uses
 * it to rebuild registration order.
 */
#include <algorithm>

#include "velmora/host.h"

namespace Velmora::Host {

EventId EventBus::intern(std::string_view eventName) {
    if (const auto it = ids_.find(eventName); it != ids_.end()) {
        return it->second;
    }
    // Ids are indices into events_, which holds each Event by pointer. A reference taken in fire
    // therefore stays valid when a callback interns a new name and the vector grows.
    const auto id = static_cast<EventId>(events_.size());
    events_.push_back(std::make_unique<Event>(Event{std::string(eventName), {}}));
    ids_.emplace(std::string(eventName), id);
    return id;
}

void EventBus::hook(EventId id, OwnerId owner, HookKind kind, RawEventCallback callback) {
    events_.at(id)->hooks.push_back(Hook{nextSequence_++, owner, kind, true, std::move(callback)});
}

void EventBus::fire(EventId id, std::uintptr_t caller, void* params) {
    // This index is unchecked, unlike the at() in hook, so the id must come from intern.
    Event& event = *events_[id];
    // By index and with the size fixed at the start: a callback may hook more
    // (those run from the next firing on).
    const std::size_t count = event.hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        Hook& hook = event.hooks[i];
        if (!hook.live) continue;
        try {
            hook.callback(caller, params, event.name);
        } catch (...) {
            // Hooks are only ever appended during a firing: index i is still this hook.
            hookFailed(event.hooks[i].owner, event.name);
        }
    }
}

void EventBus::hookFailed(OwnerId owner, const std::string& eventName) {
    // The bare throw rethrows the exception being handled. With no host, the fault leaves fire,
    // and the remaining hooks of this firing are skipped.
    if (host_ == nullptr) throw;
    host_->pluginFailed(owner, "hook \"" + eventName + "\"");
}

void EventBus::fire(std::string_view eventName, std::uintptr_t caller, void* params) {
    if (const auto it = ids_.find(eventName); it != ids_.end()) {
        fire(it->second, caller, params);
    }
}

void EventBus::removeHooksOf(OwnerId owner) {
    for (const auto& event : events_) {
        // Erasing shifts indices and shrinks the vector that fire walks with a fixed count. This
        // is for use between firings; during a firing, disableHooksOf keeps every position.
        std::erase_if(event->hooks, [owner](const Hook& hook) { return hook.owner == owner; });
    }
}

void EventBus::disableHooksOf(OwnerId owner) {
    for (const auto& event : events_) {
        for (Hook& hook : event->hooks) {
            if (hook.owner == owner) hook.live = false;
        }
    }
}

std::vector<HookInfo> EventBus::hooksInOrder() const {
    std::vector<std::pair<std::uint64_t, HookInfo>> all;
    for (const auto& event : events_) {
        for (const Hook& hook : event->hooks) {
            all.push_back({hook.sequence, HookInfo{hook.owner, hook.kind, event->name}});
        }
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HookInfo> result;
    result.reserve(all.size());
    for (auto& [sequence, info] : all) {
        result.push_back(std::move(info));
    }
    return result;
}

bool EventBus::isHeard(EventId id) const {
    const std::vector<Hook>& hooks = events_[id]->hooks;
    return std::any_of(hooks.begin(), hooks.end(), [](const Hook& hook) { return hook.live; });
}

std::size_t EventBus::hookCount(OwnerId owner) const {
    std::size_t count = 0;
    for (const auto& event : events_) {
        count += static_cast<std::size_t>(
            std::count_if(event->hooks.begin(), event->hooks.end(), [owner](const Hook& h) { return h.owner == owner; }));
    }
    return count;
}

}  // namespace Velmora::Host
