#pragma once

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "velmora/cvar_wrappers.h"

// The console that logToConsole writes to; set by the first step of onLoad.
extern std::shared_ptr<CVarManagerWrapper> globalCvarManager;

// Formats with fmt (checked at compile time) and writes one console line.
// Usable only once onLoad has set globalCvarManager.
template <class... Args>
void logToConsole(fmt::format_string<Args...> format, Args&&... args) {
    globalCvarManager->log(fmt::format(format, std::forward<Args>(args)...));
}
