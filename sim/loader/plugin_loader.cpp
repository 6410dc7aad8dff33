#include "sim/loader/plugin_loader.h"

#include <algorithm>
#include <cstring>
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
std::string nameOf(const PluginRecord& record, const std::string& path) {
    if (record.displayName && !record.displayName->empty()) return *record.displayName;
    return std::filesystem::path(path).filename().string();
}

// The text a record's pointer names, when the whole of it, to its NUL, lies
// in a readable part of the library; none for a null pointer. False when it
// leads elsewhere.
bool copyText(const LibraryFile& file, std::uintptr_t base, const char* pointer, std::optional<std::string>& text) {
    if (pointer == nullptr) return true;
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address < base || !file.holds(address - base, 1, false)) return false;
    // The readable bytes from there on in its region: the NUL must come within them.
    std::uint64_t available = 1;
    for (const LibraryRegion& region : file.regions) {
        const std::uint64_t offset = address - base;
        if (region.readable && offset >= region.offset && offset - region.offset < region.size) {
            available = std::max<std::uint64_t>(available, region.size - (offset - region.offset));
        }
    }
    const auto length = strnlen(pointer, static_cast<std::size_t>(available));
    if (length == available) return false;
    text.emplace(pointer, length);
    return true;
}

bool isCode(const LibraryFile& file, std::uintptr_t base, const void* entry) {
    const auto address = reinterpret_cast<std::uintptr_t>(entry);
    return entry != nullptr && address >= base && file.holds(address - base, 1, true);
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
    // Its file first: the system's loader trusts every table in it, and a
    // library without a record never runs a line of its code here.
    std::string fileProblem;
    bool foreign = false;
    std::optional<LibraryFile> file = readLibraryFile(path, fileProblem, foreign);
    if (!file && !foreign) return "cannot load " + path + ": " + fileProblem;
    const ExportedSymbol* recordSymbol = file ? file->find("exports") : nullptr;
    if (file && !recordSymbol) {
        // A library that exports nothing at all is most often a plug-in whose boundary was never marked.
        if (file->symbols.empty()) {
            return path + " is not a Velmora plug-in: it exports nothing at all, so no `exports` record" +
                   " (mark the plug-in's boundary with VELMORA_PLUGIN_EXPORT, velmora/export.h)";
        }
        return path + " is not a Velmora plug-in: it has no `exports` record";
    }
    if (recordSymbol && (!recordSymbol->offset || recordSymbol->kind != "object" ||
                         (recordSymbol->size != 0 && recordSymbol->size < sizeof(Plugin::PluginExports)) ||
                         !file->holds(*recordSymbol->offset, sizeof(Plugin::PluginExports), false))) {
        return path + " is not a usable plug-in: its `exports` record is not a whole record in the library";
    }

    std::string loadError;
    void* library = DynamicLibrary::open(path, loadError);
    if (!library) {
        const std::string foreignReason = foreignLibraryReason(path);
        return "cannot load " + path + ": " + (foreignReason.empty() ? loadError : foreignReason);
    }
    const auto refuse = [library](std::string reason) {
        DynamicLibrary::close(library);
        return reason;
    };
    // Read by the loader though not by the project's reader (it changed in between?): not trusted.
    if (!file) return refuse("cannot load " + path + ": " + fileProblem);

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

    // The record, where the file says it is, read once.
    const std::uintptr_t base = DynamicLibrary::loadAddress(library);
    PluginRecord record;
    std::memcpy(&record.fields, reinterpret_cast<const void*>(base + *recordSymbol->offset), sizeof record.fields);
    const Plugin::PluginExports& fields = record.fields;
    if (fields.hostApiVersion != Plugin::kHostApiVersion) {
        return refuse(path + " is built for host API version " + std::to_string(fields.hostApiVersion) +
                      ", this host runs version " + std::to_string(Plugin::kHostApiVersion));
    }
    if (!fields.createEntry || !fields.releaseEntry) {
        return refuse(path + " is not a usable plug-in: its record lacks createEntry or releaseEntry");
    }
    if (!isCode(*file, base, reinterpret_cast<const void*>(fields.createEntry)) ||
        !isCode(*file, base, reinterpret_cast<const void*>(fields.releaseEntry))) {
        return refuse(path + " is not a usable plug-in: its record's createEntry or releaseEntry is not its code");
    }
    if (!copyText(*file, base, fields.sourceFile, record.sourceFile) ||
        !copyText(*file, base, fields.classLabel, record.classLabel) ||
        !copyText(*file, base, fields.displayName, record.displayName) ||
        !copyText(*file, base, fields.versionLabel, record.versionLabel)) {
        return refuse(path + " is not a usable plug-in: a text of its record does not lie in the library");
    }
    const Plugin::CreateEntry createEntry = fields.createEntry;
    const Plugin::ReleaseEntry releaseEntry = fields.releaseEntry;

    // Before any call into the library: its reads of the clock are to find the host's.
    WallClock::reach(library);
    const std::string name = nameOf(record, path);
    const Host::OwnerId owner = host_.newOwner(name);
    std::shared_ptr<Plugin::VelmoraPlugin>* published = nullptr;
    const bool created = host_.callPlugin(owner, "createEntry", [&] { published = createEntry(); });
    if (!created || !published || !*published) {
        // One that threw is faulty (its fault is logged and kept); one that gave no object is refused.
        host_.callPlugin(owner, "releaseEntry", [&] { releaseEntry(); });
        host_.forgetOwner(owner);
        return refuse(created ? path + " is not a usable plug-in: createEntry gave no plug-in object" : std::string());
    }

    LoadedPlugin& plugin = *plugins_.emplace_back(std::make_unique<LoadedPlugin>());
    plugin.path = path;
    plugin.libraryName = libraryName;
    plugin.name = name;
    plugin.library = library;
    plugin.record = std::move(record);
    plugin.loadAddress = base;
    plugin.symbols = std::move(file->symbols);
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
    host_.callPlugin(owner, "releaseEntry", [&gone] { gone->record.fields.releaseEntry(); });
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
