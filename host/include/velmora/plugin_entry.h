#pragma once

// Optional: the boundary of a plug-in library with one plug-in class, written
// by a macro. In exactly one source file of the library, at namespace scope:
//
//   #include "velmora/plugin_entry.h"
//   VELMORA_PLUGIN(MyPlugin, "My Plugin");            // the version velmora_add_plugin was given
//   VELMORA_PLUGIN(MyPlugin, "My Plugin", "1.0.0");   // or this one
//
// defines what velmora/plugin.h asks of a library:
//   - getPlugin(): creates one MyPlugin on the first call, owned by a shared
//     pointer of the concrete type MyPlugin (VelmoraPlugin has no virtual
//     destructor), keeps it in the library's own shared pointer and returns that
//     pointer's address. An exception from MyPlugin's constructor stays inside:
//     the pointer stays empty, and the host refuses the library ("createEntry
//     gave no plug-in object").
//   - deleteMe(): empties that shared pointer before the object goes, so that
//     the object's destructor never finds itself still published.
//   - exports: the record, with kHostApiVersion, this source file, the class
//     name as classLabel ("MyPlugin"), the display name and version given
//     (string literals only: the record points at them for the life of the
//     library), kindFlags 1, and the two functions above. Without a version,
//     VELMORA_PLUGIN_VERSION: velmora_add_plugin(NAME VERSION v ...) defines it
//     for the plug-in's sources (else the project's version), so that the
//     record and a DLL's version resource agree.
// MyPlugin derives from Velmora::Plugin::VelmoraPlugin (and, for a settings
// page, from PluginSettingsWindow) and is default-constructible. A library that
// writes these three itself, as Quellix does, does not include this header.

#include <memory>
#include <type_traits>
#include <utility>

#include "velmora/export.h"
#include "velmora/plugin.h"

#ifndef VELMORA_PLUGIN_VERSION
// Named in the compiler's error when the two-argument form has no version to take.
#define VELMORA_PLUGIN_VERSION \
    VELMORA_PLUGIN_has_no_version__give_velmora_add_plugin_a_VERSION_or_VELMORA_PLUGIN_a_third_argument
#endif

#define VELMORA_PLUGIN(...) VELMORA_PLUGIN_CHOOSE(__VA_ARGS__, VELMORA_PLUGIN_3, VELMORA_PLUGIN_2, )(__VA_ARGS__)
#define VELMORA_PLUGIN_CHOOSE(first, second, third, chosen, ...) chosen
#define VELMORA_PLUGIN_2(ClassName, displayName) VELMORA_PLUGIN_3(ClassName, displayName, VELMORA_PLUGIN_VERSION)

#define VELMORA_PLUGIN_3(ClassName, displayName, versionLabel)                                                 \
    static_assert(std::is_base_of_v<::Velmora::Plugin::VelmoraPlugin, ClassName>,                             \
                  #ClassName " must derive from Velmora::Plugin::VelmoraPlugin");                               \
    namespace {                                                                                                 \
    std::shared_ptr<::Velmora::Plugin::VelmoraPlugin> velmoraPluginInstance;                                    \
    }                                                                                                           \
    VELMORA_PLUGIN_EXPORT std::shared_ptr<::Velmora::Plugin::VelmoraPlugin>* getPlugin() noexcept {             \
        if (!velmoraPluginInstance) {                                                                           \
            try {                                                                                               \
                velmoraPluginInstance = std::make_shared<ClassName>();                                          \
            } catch (...) {                                                                                     \
            }                                                                                                   \
        }                                                                                                       \
        return &velmoraPluginInstance;                                                                          \
    }                                                                                                           \
    VELMORA_PLUGIN_EXPORT void deleteMe() noexcept {                                                            \
        std::shared_ptr<::Velmora::Plugin::VelmoraPlugin> released = std::move(velmoraPluginInstance);          \
        released.reset();                                                                                       \
    }                                                                                                           \
    VELMORA_PLUGIN_EXPORT const ::Velmora::Plugin::PluginExports exports = {                                    \
        ::Velmora::Plugin::kHostApiVersion,                                                                     \
        0,                                                                                                      \
        __FILE__,                                                                                               \
        #ClassName,                                                                                             \
        "" displayName "",                                                                                      \
        "" versionLabel "",                                                                                     \
        1,                                                                                                      \
        0,                                                                                                      \
        &getPlugin,                                                                                             \
        &deleteMe,                                                                                              \
    }
