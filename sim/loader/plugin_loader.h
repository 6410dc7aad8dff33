#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/platform/exported_symbols.h"
#include "sim/render/screen.h"
#include "velmora/host.h"
#include "velmora/plugin.h"

namespace Velmora::Sim {

class SavedSettings;

// A plug-in's settings page as the host calls it: behind the host's wall.
// Each call goes on to the plug-in's page unless the plug-in is faulty; what
// the page throws is caught and reported (HostState::pluginFailed), and the
// call returns as if the page had drawn nothing (the title is then empty).
// A page that returns with Dear ImGui's stacks open (the host closes them)
// is reported once, in one console line, and drawn on as before.
class GuardedSettingsPage final : public Plugin::PluginSettingsWindow, public RepairedPage {
public:
    GuardedSettingsPage(Host::HostState& host, Host::OwnerId owner, Plugin::PluginSettingsWindow& page)
        : host_(host), owner_(owner), page_(page) {}

    void drawSettingsPage() override;
    std::string settingsPageTitle() override;
    void useGuiContext(Plugin::GuiContextHandle context) override;
    void leftOpen(const std::vector<std::string>& kinds) override;

private:
    Host::HostState& host_;
    Host::OwnerId owner_;
    Plugin::PluginSettingsWindow& page_;
    bool leftOpenReported_ = false;
};

// The name a plug-in library goes by on velmora-sim's command line and in
// scenarios: its file name without ".so" (".dll" on Windows): "Quellix" for
// build/bin/Quellix.so.
std::string libraryNameOf(const std::string& path);

// A plug-in's `exports` record as it was when its library had loaded, once
// checked: the host reads the library's record once, and never follows a
// pointer of it that does not lead into the library.
struct PluginRecord {
    Plugin::PluginExports fields{};  // the numbers and entry points; its text pointers are not followed again
    // Its texts, copied out of the library; none where the pointer was null.
    std::optional<std::string> sourceFile;
    std::optional<std::string> classLabel;
    std::optional<std::string> displayName;
    std::optional<std::string> versionLabel;
};

// What a host holds of one loaded plug-in library.
struct LoadedPlugin {
    std::string path;
    std::string libraryName;                          // libraryNameOf(path)
    std::string name;                                 // its display name, else its file name
    void* library = nullptr;                          // DynamicLibrary handle
    PluginRecord record;
    std::uintptr_t loadAddress = 0;                   // DynamicLibrary::loadAddress
    std::vector<ExportedSymbol> symbols;              // what its file exports (exported_symbols.h)
    std::shared_ptr<Plugin::VelmoraPlugin> object;    // the host's own copy
    std::shared_ptr<Plugin::PluginSettingsWindow> settingsWindow;  // null when the plug-in has no page
    std::unique_ptr<GuardedSettingsPage> page;        // settingsWindow behind the wall: what the host draws
    Host::OwnerId owner = Host::kHostOwner;
};

// Loads plug-in libraries into a host the way the Velmora host does. Several
// may be loaded at once, each with an identity of its own (its OwnerId), and
// are kept in load order: their hooks on one event run in that order, and so
// do their drawables. Every call into a plug-in is made behind the host's
// wall (see HostState::pluginFailed); unloading one leaves the others and
// their registrations as they are. Destroying the loader unloads them all,
// the last loaded first.
class PluginLoader {
public:
    explicit PluginLoader(Host::HostState& host) : host_(host) {}
    ~PluginLoader() { unload(); }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads one more plug-in, after those already loaded. Empty when the
    // library is a plug-in for this host; otherwise one line saying why it
    // was refused, and nothing more stays loaded. Its file is read first, by
    // the project's own reader (readLibraryFile): a library whose tables are
    // broken, or that has no whole `exports` record, is refused before the
    // system's loader sees it. Once loaded, its record is read once and
    // checked: the texts and entry points it names must lie in the library
    // (readable, and in its code), or it is refused. Also refused: a library
    // that is loaded already (by whatever path), and one whose libraryName
    // another loaded plug-in has (scenarios call plug-ins by it). A plug-in
    // that throws while starting (createEntry, onLoad) is not refused but
    // faulty: the fault is logged and kept as every fault is
    // (HostState::takeFaults), the plug-in is unloaded again at once, and the
    // result is empty with nothing more loaded.
    std::string load(const std::string& path);

    // Unloads that plug-in, one of plugins(): onUnload, then the host forgets
    // its hooks, drawables and change callbacks (its variables stay), the
    // library releases its object, and the library is closed.
    void unload(const LoadedPlugin& plugin);

    // Unloads every plug-in, the last loaded first. Harmless when none is loaded.
    void unload();

    // Unloads every faulty plug-in, the last loaded first, and any that turned
    // faulty while those were unloaded; true when it unloaded any. Call it at
    // a safe point: never while an event fires or from inside a call into a
    // plug-in.
    bool unloadIfFaulty();

    // The loaded plug-ins, in load order. Each stays at its address until it is unloaded.
    const std::vector<std::unique_ptr<LoadedPlugin>>& plugins() const { return plugins_; }
    // The loaded plug-in of that libraryName, or null.
    const LoadedPlugin* find(std::string_view libraryName) const;

    // Keeps the settings between runs in `settings` (saved_settings.h), which
    // must outlive the loader: once a plug-in's onLoad has returned (the
    // plug-in not faulty), the saved values of the variables it registered
    // anew are applied; after each unload, the settings are saved. Null (the
    // default): neither.
    void useSavedSettings(SavedSettings* settings) { settings_ = settings; }

    bool isLoaded() const { return !plugins_.empty(); }
    // The first plug-in loaded: the one plug-in of a host that loads one. Only when isLoaded().
    const LoadedPlugin& plugin() const { return *plugins_.front(); }

private:
    Host::HostState& host_;
    std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
    SavedSettings* settings_ = nullptr;
};

}  // namespace Velmora::Sim
