#include "sim/plugin_loader.h"

#include <dlfcn.h>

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

}  // namespace

std::string PluginLoader::load(const std::string& path) {
    unload();

    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return "cannot load " + path + ": " + lastDlError(path);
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

    std::shared_ptr<Plugin::VelmoraPlugin>* published = exports->createEntry();
    if (!published || !*published) {
        exports->releaseEntry();
        return refuse(path + " is not a usable plug-in: createEntry gave no plug-in object");
    }

    plugin_.path = path;
    plugin_.library = library;
    plugin_.exports = exports;
    plugin_.object = *published;
    plugin_.owner = host_.newOwner();
    plugin_.object->cvarManagerPtr = host_.cvarManagerFor(plugin_.owner);
    plugin_.object->gameWrapperPtr = host_.gameWrapperFor(plugin_.owner);
    plugin_.object->onLoad();
    plugin_.settingsWindow = std::dynamic_pointer_cast<Plugin::PluginSettingsWindow>(plugin_.object);
    return {};
}

void PluginLoader::unload() {
    if (!plugin_.library) {
        return;
    }
    plugin_.object->onUnload();
    // The closures the plug-in handed over are its code: they go before the library does.
    host_.removeRegistrationsOf(plugin_.owner);
    plugin_.exports->releaseEntry();
    // Every copy of the shared pointer goes before dlclose: its control block is
    // the library's code, and the last copy destroys the object.
    plugin_.settingsWindow.reset();
    plugin_.object.reset();
    void* library = plugin_.library;
    plugin_ = LoadedPlugin{};
    dlclose(library);
}

}  // namespace Velmora::Sim
