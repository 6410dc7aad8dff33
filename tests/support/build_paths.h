#pragma once

#include <cstdlib>
#include <string>

// The Quellix.so of this build; QUELLIX_PLUGIN_PATH in the environment points the tests at another.
inline std::string builtPluginPath() {
    const char* path = std::getenv("QUELLIX_PLUGIN_PATH");
    return path ? path : BUILT_QUELLIX_PLUGIN;
}

// The QuellixTrends.so of this build, built against the installed SDK package.
inline std::string builtTrendsPluginPath() {
    return BUILT_TRENDS_PLUGIN;
}
