#pragma once

#include <memory>
#include <string>

#include "velmora/host.h"
#include "velmora/plugin.h"

namespace Velmora::Sim {

// A plug-in's settings page as the host calls it: behind the host's wall.
// Each call goes on to the plug-in's page unless the plug-in is faulty; what
// the page throws is caught and reported (HostState::pluginFailed), and the
// call returns as if the page had drawn nothing (the title is then empty).
class GuardedSettingsPage final : public Plugin::PluginSettingsWindow {
public:
    GuardedSettingsPage(Host::HostState& host, Host::OwnerId owner, Plugin::PluginSettingsWindow& page)
        : host_(host), owner_(owner), page_(page) {}

    void drawSettingsPage() override;
    std::string settingsPageTitle() override;
    void useGuiContext(Plugin::GuiContextHandle context) override;

private:
    Host::HostState& host_;
    Host::OwnerId owner_;
    Plugin::PluginSettingsWindow& page_;
};

// What a host holds of one loaded plug-in library.
struct LoadedPlugin {
    std::string path;
    std::string name;                                 // its display name, else its file name
    void* library = nullptr;                          // dlopen handle
    const Plugin::PluginExports* exports = nullptr;   // lives in the library
    std::shared_ptr<Plugin::VelmoraPlugin> object;    // the host's own copy
    std::shared_ptr<Plugin::PluginSettingsWindow> settingsWindow;  // null when the plug-in has no page
    std::unique_ptr<GuardedSettingsPage> page;        // settingsWindow behind the wall: what the host draws
    Host::OwnerId owner = Host::kHostOwner;
};

// Loads plug-in libraries into a host the way the Velmora host does, one at a
// time, and unloads the current one before loading the next or when destroyed.
// Every call into the plug-in is made behind the host's wall (see
// HostState::pluginFailed).
class PluginLoader {
public:
    explicit PluginLoader(Host::HostState& host) : host_(host) {}
    ~PluginLoader() { unload(); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Empty when the library is a plug-in for this host; otherwise one line
    // saying why it was refused, and nothing stays loaded. A plug-in that
    // throws while starting (createEntry, onLoad) is not refused but faulty:
    // the fault is logged and kept as every fault is (HostState::takeFaults),
    // the plug-in is unloaded again at once, and the result is empty with
    // nothing loaded.
    std::string load(const std::string& path);

    // onUnload, then the host forgets the plug-in's registrations, the library
    // releases its object, and the library is closed. Harmless when nothing is loaded.
    void unload();

    // Unloads the plug-in if it is faulty; true when it did. Call it at a safe
    // point: never while an event fires or from inside a call into the plug-in.
    bool unloadIfFaulty();

    bool isLoaded() const { return plugin_.library != nullptr; }
    const LoadedPlugin& plugin() const { return plugin_; }

private:
    Host::HostState& host_;
    LoadedPlugin plugin_;
};

}  // namespace Velmora::Sim
