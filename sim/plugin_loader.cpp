#include "sim/plugin_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

namespace Velmora::Sim {
namespace {

// dlerror's text without the path it starts with, which the caller already names.
std::string lastDlError(const std::string& path) {
    const char* error = dlerror();
    std::string text = error ? error : "unknown error";
    if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
    return text;
}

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

std::string PluginLoader::load(const std::string& path) {
    unload();

    dlerror();
    // A path, as everywhere else: a bare file name is the file in the working
    // folder, not a library for dlopen to look for along the system's paths.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return "cannot load " + path + ": " + lastDlError(openPath);
    }
    const auto refuse = [library](std::string reason) {
        dlclose(library);
        return reason;
    };

    dlerror();
    const auto* exports = static_cast<const Plugin::PluginExports*>(dlsym(library, "exports"));
    if (!exports) {
        return refuse(path + " is not a Velmora plug-in: it has no `exports` record");
    }
    if (exports->hostApiVersion != Plugin::kHostApiVersion) {
        return refuse(path + " is built for host API version " + std::to_string(exports->hostApiVersion) +
                      ", this host runs version " + std::to_string(Plugin::kHostApiVersion));
    }
    if (!exports->createEntry || !exports->releaseEntry) {
        return refuse(path + " is not a usable plug-in: its record lacks createEntry or releaseEntry");
    }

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

    plugin_.path = path;
    plugin_.name = name;
    plugin_.library = library;
    plugin_.exports = exports;
    plugin_.object = *published;
    plugin_.owner = owner;
    plugin_.object->cvarManagerPtr = host_.cvarManagerFor(owner);
    plugin_.object->gameWrapperPtr = host_.gameWrapperFor(owner);
    host_.callPlugin(owner, "onLoad", [this] { plugin_.object->onLoad(); });
    plugin_.settingsWindow = std::dynamic_pointer_cast<Plugin::PluginSettingsWindow>(plugin_.object);
    if (plugin_.settingsWindow) {
        plugin_.page = std::make_unique<GuardedSettingsPage>(host_, owner, *plugin_.settingsWindow);
    }
    // Back in the host, out of every call of the plug-in: a safe point.
    unloadIfFaulty();
    return {};
}

void PluginLoader::unload() {
    if (!plugin_.library) {
        return;
    }
    const Host::OwnerId owner = plugin_.owner;
    host_.callPlugin(owner, "onUnload", [this] { plugin_.object->onUnload(); });
    // The closures the plug-in handed over are its code: they go before the library does.
    host_.removeRegistrationsOf(owner);
    host_.callPlugin(owner, "releaseEntry", [this] { plugin_.exports->releaseEntry(); });
    // Every copy of the shared pointer goes before dlclose: its control block is
    // the library's code, and the last copy destroys the object.
    plugin_.page.reset();
    plugin_.settingsWindow.reset();
    plugin_.object.reset();
    host_.forgetOwner(owner);
    void* library = plugin_.library;
    plugin_ = LoadedPlugin{};
    dlclose(library);
}

bool PluginLoader::unloadIfFaulty() {
    if (!isLoaded() || !host_.isFaulty(plugin_.owner)) {
        return false;
    }
    unload();
    return true;
}

}  // namespace Velmora::Sim
