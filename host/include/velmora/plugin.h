#pragma once

// The boundary between the Velmora host and a plug-in library.
//
// Loading, as the host does it:
//   1. dlopen the library and find the data symbol `exports` (a PluginExports).
//      A library without it, or with another hostApiVersion, is refused.
//   2. createEntry() returns the address of the library's own shared pointer to
//      its plug-in object, creating the object on the first call. The host copies
//      that shared pointer and keeps the copy; the library keeps its own.
//   3. The host fills cvarManagerPtr and gameWrapperPtr, each a wrapper of its
//      own made for this plug-in so that every registration is tagged with it,
//      then calls onLoad(). The plug-in registers variables, hooks and drawables.
//   4. If a dynamic_pointer_cast to PluginSettingsWindow succeeds, the host shows
//      a settings page: it calls useGuiContext() with its Dear ImGui context and
//      then drawSettingsPage() inside a host window under construction, once per
//      frame while the page is shown. The host and the plug-in each link their
//      own Dear ImGui built from the same imgui.h; they share only the context.
// Unloading:
//   5. onUnload(). The plug-in removes nothing itself: the host then removes every
//      hook, drawable and change callback the plug-in registered (its console
//      variables stay, with their values) and never calls the plug-in again.
//   6. releaseEntry() empties the library's shared pointer; the host drops its
//      copy, which destroys the object, before dlclose: the shared pointer's
//      control block is code of the library.
// Threads: the host calls every entry point and callback one at a time.
// Faults: the host is a wall. An exception (std::exception or anything else)
// that a plug-in lets out of createEntry, onLoad, onUnload, releaseEntry, an
// event callback, a drawable, a change callback or a settings-page call
// (settingsPageTitle, useGuiContext, drawSettingsPage) is caught by the host
// where it leaves the plug-in. The host logs one console line naming the
// plug-in (its displayName, else its file name), the call and the exception's
// text, and the plug-in is faulty from then on: none of its hooks, drawables,
// change callbacks or its page runs again, not even later in the same event,
// and whatever it registers is dropped. The host unloads it (5 and 6) at its
// next safe point, outside every event and never from inside one of the
// plug-in's own calls; onUnload and releaseEntry still run then, behind the
// wall too. One that throws while starting (createEntry, onLoad) is unloaded
// at once; loading it again starts it afresh. Other plug-ins go on. A page
// that leaves Dear ImGui's stacks open (by throwing midway, or by a missing
// Pop or End) has them closed after the call, so that the host's frame
// completes. Destructors, the plug-in object's and the library's static ones,
// must not throw: nothing can catch what leaves a destructor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "velmora/cvar_wrappers.h"
#include "velmora/export.h"
#include "velmora/game_wrappers.h"

namespace Velmora::Plugin {

inline constexpr std::int32_t kHostApiVersion = 95;

// The SDK's base class, compiled into every plug-in (and into the host, for its
// type queries). It declares no virtual destructor: a plug-in object is always
// owned by a shared pointer created with its concrete type.
// Its members are part of every plug-in's boundary (velmora/export.h).
class VELMORA_PLUGIN_CLASS VelmoraPlugin {
public:
    VELMORA_PLUGIN_MEMBER VelmoraPlugin();
    VELMORA_PLUGIN_MEMBER VelmoraPlugin(const VelmoraPlugin&);
    VELMORA_PLUGIN_MEMBER VelmoraPlugin(VelmoraPlugin&&) noexcept;
    VELMORA_PLUGIN_MEMBER ~VelmoraPlugin();
    VELMORA_PLUGIN_MEMBER VelmoraPlugin& operator=(const VelmoraPlugin&);
    VELMORA_PLUGIN_MEMBER VelmoraPlugin& operator=(VelmoraPlugin&&) noexcept;

    // Called by the host once both pointers below are set.
    VELMORA_PLUGIN_MEMBER virtual void onLoad();
    // Called by the host before it removes the plug-in's registrations and releases it.
    VELMORA_PLUGIN_MEMBER virtual void onUnload();

    std::shared_ptr<CVarManagerWrapper> cvarManagerPtr;
    std::shared_ptr<GameWrapper> gameWrapperPtr;
};

// A Dear ImGui context of the host, as an opaque handle.
using GuiContextHandle = std::uintptr_t;

// The settings-window side of a plug-in object, found by the host with a type query.
class PluginSettingsWindow {
public:
    virtual ~PluginSettingsWindow();
    // Draws the page's content into the host window under construction.
    virtual void drawSettingsPage() = 0;
    // The page's title in the host's settings window.
    virtual std::string settingsPageTitle() = 0;
    // Makes the host's Dear ImGui context current for the plug-in's Dear ImGui.
    virtual void useGuiContext(GuiContextHandle context) = 0;
};

using CreateEntry = std::shared_ptr<VelmoraPlugin>* (*)();
using ReleaseEntry = void (*)();

// The description record a plug-in library exports under the name `exports`.
struct PluginExports {
    std::int32_t hostApiVersion;   // kHostApiVersion
    std::int32_t reserved0;        // zero
    const char* sourceFile;        // where the record was defined, at build time
    const char* classLabel;        // the plug-in's class name
    const char* displayName;       // shown to the user
    const char* versionLabel;      // the plug-in's version
    std::int32_t kindFlags;        // 1: an ordinary plug-in
    std::int32_t reserved1;        // zero
    CreateEntry createEntry;       // returns the library's shared pointer to its object
    ReleaseEntry releaseEntry;     // empties that shared pointer
};

static_assert(sizeof(void*) == 8, "the record layout is for 64-bit targets");
static_assert(sizeof(PluginExports) == 64 && alignof(PluginExports) == 8);
static_assert(offsetof(PluginExports, hostApiVersion) == 0);
static_assert(offsetof(PluginExports, reserved0) == 4);
static_assert(offsetof(PluginExports, sourceFile) == 8);
static_assert(offsetof(PluginExports, classLabel) == 16);
static_assert(offsetof(PluginExports, displayName) == 24);
static_assert(offsetof(PluginExports, versionLabel) == 32);
static_assert(offsetof(PluginExports, kindFlags) == 40);
static_assert(offsetof(PluginExports, reserved1) == 44);
static_assert(offsetof(PluginExports, createEntry) == 48);
static_assert(offsetof(PluginExports, releaseEntry) == 56);

}  // namespace Velmora::Plugin
