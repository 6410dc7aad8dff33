#pragma once

#include <cstdlib>
#include <string>

// The Quellix.so of this build; QUELLIX_PLUGIN_PATH in the environment points the tests at another.
inline std::string builtPluginPath() {
    const char* path = std::getenv("QUELLIX_PLUGIN_PATH");
    return path ? path : BUILT_QUELLIX_PLUGIN;
}
