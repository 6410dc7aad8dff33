#pragma once

// A stream for Dear ImGui's log (its ImFileHandle) that hands every write to
// the host at once, with nothing buffered: linux's fopencookie, or on Windows
// the SDK's own stream type that every copy of Dear ImGui there is built with
// (host/imgui/velmora_imconfig.h).

#include <cstddef>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace Velmora::Sim::LogStream {

struct Callbacks {
    void* context;
    void (*write)(void* context, std::string_view text);  // must not throw
    void (*close)(void* context);                        // when Dear ImGui closes the stream
};

// A new stream, or null when none can be made. Dear ImGui closes it (ImFileClose);
// `callbacks.close` is called then, and the stream is gone afterwards.
ImFileHandle open(const Callbacks& callbacks);

}  // namespace Velmora::Sim::LogStream
