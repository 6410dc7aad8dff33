#include "sim/loader/plugin_loader.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "sim/loader/foreign_library.h"
#include "sim/platform/dynamic_library.h"
#include "sim/platform/exported_symbols.h"
#include "sim/platform/wall_clock.h"
#include "sim/session/saved_settings.h"

namespace Velmora::Sim {
namespace {

// What the host's messages call the plug-in: the name it shows the user, else its file's.
std::string nameOf(const Plugin::PluginExports& exports, const std::string& path) {
    if (exports.displayName != nullptr && *exports.displayName != '\0') return exports.displayName;
    return std::filesystem::path(path).filename().string();
}

}  // namespace

void GuardedSettingsPage::drawSettingsPage() {
    if (host_.isFaulty(owner_)) return;
    host_.callPlugin(owner_, "drawSettingsPage", [this] { page_.drawSettingsPage(); });
}

std::string GuardedSettingsPage::settingsPageTitle() {
    std::string title;
    if (!host_.isFaulty(owner_)) {
        host_.callPlugin(owner_, "settingsPageTitle", [&] { title = page_.settingsPageTitle(); });
    }
    return title;
}

void GuardedSettingsPage::useGuiContext(Plugin::GuiContextHandle context) {
    if (host_.isFaulty(owner_)) return;
    host_.callPlugin(owner_, "useGuiContext", [&] { page_.useGuiContext(context); });
}

void GuardedSettingsPage::leftOpen(const std::vector<std::string>& kinds) {
    // A page that threw was reported as faulty, which says more.
    if (leftOpenReported_ || host_.isFaulty(owner_)) return;
    leftOpenReported_ = true;
    std::string list;
    for (const std::string& kind : kinds) list += (list.empty() ? "" : ", ") + kind;
    host_.console.write("Plug-in \"" + host_.ownerName(owner_) +
                        "\" returned from drawSettingsPage with Dear ImGui's stacks open (" + list +
                        "); the host closes them after each call. Reported once.");
}

std::string libraryNameOf(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const std::string_view suffix = DynamicLibrary::suffix();
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    return name;
}

std::string PluginLoader::load(const std::string& path) {
    std::string loadError;
    void* library = DynamicLibrary::open(path, loadError);
    if (!library) {
        const std::string foreign = foreignLibraryReason(path);
        return "cannot load " + path + ": " + (foreign.empty() ? loadError : foreign);
    }
    const auto refuse = [library](std::string reason) {
        DynamicLibrary::close(library);
        return reason;
    };

    // A library opened twice is one library with one object: a second load
    // would hand that object a second identity and run its onLoad again.
    const std::string libraryName = libraryNameOf(path);
    for (const auto& loaded : plugins_) {
        if (loaded->library == library) {
            return refuse("cannot load " + path + ": it is loaded already, as " + loaded->path);
        }
        if (loaded->libraryName == libraryName) {
            return refuse("cannot load " + path + ": a plug-in named " + libraryName + " is loaded already, from " +
                          loaded->path);
        }
    }

    const auto* exports = static_cast<const Plugin::PluginExports*>(DynamicLibrary::symbol(library, "exports"));
    if (!exports) {
        // A library that exports nothing at all is most often a plug-in whose boundary was never marked.
        std::string unread;
        if (exportedSymbols(library, unread).empty() && unread.empty()) {
            return refuse(path + " is not a Velmora plug-in: it exports nothing at all, so no `exports` record" +
                          " (mark the plug-in's boundary with VELMORA_PLUGIN_EXPORT, velmora/export.h)");
        }
        return refuse(path + " is not a Velmora plug-in: it has no `exports` record");
    }
    if (exports->hostApiVersion != Plugin::kHostApiVersion) {
        return refuse(path + " is built for host API version " + std::to_string(exports->hostApiVersion) +
                      ", this host runs version " + std::to_string(Plugin::kHostApiVersion));
    }
    if (!exports->createEntry || !exports->releaseEntry) {
        return refuse(path + " is not a usable plug-in: its record lacks createEntry or releaseEntry");
    }

    // Before any call into the library: its reads of the clock are to find the host's.
    WallClock::reach(library);
    const std::string name = nameOf(*exports, path);
    const Host::OwnerId owner = host_.newOwner(name);
    std::shared_ptr<Plugin::VelmoraPlugin>* published = nullptr;
    const bool created = host_.callPlugin(owner, "createEntry", [&] { published = exports->createEntry(); });
    if (!created || !published || !*published) {
        // One that threw is faulty (its fault is logged and kept); one that gave no object is refused.
        host_.callPlugin(owner, "releaseEntry", [&] { exports->releaseEntry(); });
        host_.forgetOwner(owner);
        return refuse(created ? path + " is not a usable plug-in: createEntry gave no plug-in object" : std::string());
    }

    LoadedPlugin& plugin = *plugins_.emplace_back(std::make_unique<LoadedPlugin>());
    plugin.path = path;
    plugin.libraryName = libraryName;
    plugin.name = name;
    plugin.library = library;
    plugin.exports = exports;
    plugin.object = *published;
    plugin.owner = owner;
    plugin.object->cvarManagerPtr = host_.cvarManagerFor(owner);
    plugin.object->gameWrapperPtr = host_.gameWrapperFor(owner);
    host_.callPlugin(owner, "onLoad", [&plugin] { plugin.object->onLoad(); });
    if (settings_ != nullptr && !host_.isFaulty(owner)) settings_->apply(owner);
    plugin.settingsWindow = std::dynamic_pointer_cast<Plugin::PluginSettingsWindow>(plugin.object);
    if (plugin.settingsWindow) {
        plugin.page = std::make_unique<GuardedSettingsPage>(host_, owner, *plugin.settingsWindow);
    }
    // Back in the host, out of every call of the plug-in: a safe point.
    unloadIfFaulty();
    return {};
}

void PluginLoader::unload(const LoadedPlugin& plugin) {
    const auto it = std::find_if(plugins_.begin(), plugins_.end(),
                                 [&plugin](const auto& loaded) { return loaded.get() == &plugin; });
    if (it == plugins_.end()) {
        return;
    }
    // Out of the list first: nothing the plug-in does while it goes finds it loaded.
    const std::unique_ptr<LoadedPlugin> gone = std::move(*it);
    plugins_.erase(it);
    const Host::OwnerId owner = gone->owner;
    host_.callPlugin(owner, "onUnload", [&gone] { gone->object->onUnload(); });
    // The closures the plug-in handed over are its code: they go before the library does.
    host_.removeRegistrationsOf(owner);
    host_.callPlugin(owner, "releaseEntry", [&gone] { gone->exports->releaseEntry(); });
    // Every copy of the shared pointer goes before the library is closed: its control block is
    // the library's code, and the last copy destroys the object.
    gone->page.reset();
    gone->settingsWindow.reset();
    gone->object.reset();
    host_.forgetOwner(owner);
    DynamicLibrary::close(gone->library);
    if (settings_ != nullptr) settings_->save();
}

void PluginLoader::unload() {
    while (!plugins_.empty()) {
        unload(*plugins_.back());
    }
}

bool PluginLoader::unloadIfFaulty() {
    bool unloaded = false;
    // Unloading one calls into it, and what it does then may make another faulty: look again after each.
    for (;;) {
        const auto faulty = std::find_if(plugins_.rbegin(), plugins_.rend(),
                                         [this](const auto& loaded) { return host_.isFaulty(loaded->owner); });
        if (faulty == plugins_.rend()) {
            return unloaded;
        }
        unload(**faulty);
        unloaded = true;
    }
}

const LoadedPlugin* PluginLoader::find(std::string_view libraryName) const {
    const auto it = std::find_if(plugins_.begin(), plugins_.end(),
                                 [libraryName](const auto& loaded) { return loaded->libraryName == libraryName; });
    return it == plugins_.end() ? nullptr : it->get();
}

}  // namespace Velmora::Sim
