#pragma once

#include <memory>
#include <string>

#include "velmora/host.h"
#include "velmora/plugin.h"

namespace Velmora::Sim {

// What a host holds of one loaded plug-in library.
struct LoadedPlugin {
    std::string path;
    void* library = nullptr;                          // dlopen handle
    const Plugin::PluginExports* exports = nullptr;   // lives in the library
    std::shared_ptr<Plugin::VelmoraPlugin> object;    // the host's own copy
    std::shared_ptr<Plugin::PluginSettingsWindow> settingsWindow;  // null when the plug-in has no page
    Host::OwnerId owner = Host::kHostOwner;
};

// Loads plug-in libraries into a host the way the Velmora host does, one at a
// time, and unloads the current one before loading the next or when destroyed.
class PluginLoader {
public:
    explicit PluginLoader(Host::HostState& host) : host_(host) {}
    ~PluginLoader() { unload(); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Empty on success; otherwise one line saying why the library was refused,
    // and nothing stays loaded.
    std::string load(const std::string& path);

    // onUnload, then the host forgets the plug-in's registrations, the library
    // releases its object, and the library is closed. Harmless when nothing is loaded.
    void unload();

    bool isLoaded() const { return plugin_.library != nullptr; }
    const LoadedPlugin& plugin() const { return plugin_; }

private:
    Host::HostState& host_;
    LoadedPlugin plugin_;
};

}  // namespace Velmora::Sim
