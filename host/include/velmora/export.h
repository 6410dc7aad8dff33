#pragma once

// How a name crosses a library's boundary, in one place for the SDK library
// and for every plug-in (the SDK's VELMORA_PLUGIN, Quellix's own three names
// and anyone's hand-written ones use the same macros).
//
// Linux: default visibility exports; a plug-in compiles with hidden visibility
// and its version script (velmora_plugin.map) trims it to its boundary.
// Windows: visibility exports nothing. A DLL exports what is marked
// __declspec(dllexport), and only when nothing is does the linker guess
// (auto-export), which CMake's Makefiles generator defeats for a plug-in: it
// archives the objects first, and --exclude-libs,ALL then hides them all. A
// plug-in's boundary is therefore marked, and velmora_add_plugin turns the
// guess off (--exclude-all-symbols): the same exports with every generator.

#if defined(_WIN32)
// The class's own type information and virtual table stay inside: only its
// members are marked, as the version script lists only members on Linux.
#define VELMORA_PLUGIN_CLASS
#define VELMORA_PLUGIN_MEMBER __declspec(dllexport)
#define VELMORA_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define VELMORA_PLUGIN_CLASS __attribute__((visibility("default")))
#define VELMORA_PLUGIN_MEMBER
#define VELMORA_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Symbols of the SDK library pluginsdk that plug-ins and the host link against
// (on Windows the DLL exports every function it defines, its C++ runtime excepted).
#define VELMORA_SDK_API __attribute__((visibility("default")))
