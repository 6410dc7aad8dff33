/*
 * Makes a Dear ImGui log stream from the SDK's VelmoraImFile. The file and a copy of the callbacks
 * share one heap Stream, and the file's context points back at it. writeTo forwards to the host's
 * write, and closeOf to its close.
 */
#include "sim/platform/log_stream.h"

#include <new>

namespace Velmora::Sim::LogStream {
namespace {

// The SDK's stream and the host's functions, freed together at close.
struct Stream {
    VelmoraImFile file;
    Callbacks callbacks;
};

unsigned long long writeTo(void* context, const void* data, unsigned long long size) {
    const auto* stream = static_cast<const Stream*>(context);
    stream->callbacks.write(stream->callbacks.context,
                            std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
    return size;
}

void closeOf(void* context) {
    auto* stream = static_cast<Stream*>(context);
    stream->callbacks.close(stream->callbacks.context);
    // The file is a member of the Stream, so the handle Dear ImGui held is freed here too.
    delete stream;
}

}  // namespace

ImFileHandle open(const Callbacks& callbacks) {
    auto* stream = new (std::nothrow) Stream{{nullptr, nullptr, writeTo, closeOf}, callbacks};
    if (stream == nullptr) return nullptr;
    // Set only after allocation, because the Stream's address is not known before.
    stream->file.context = stream;
    return &stream->file;
}

}  // namespace Velmora::Sim::LogStream
