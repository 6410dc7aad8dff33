/*
 * Builds a glibc cookie stream for Dear ImGui's log. A heap copy of the callbacks is the cookie.
 * Each write goes straight to the host's write callback. Closing calls the host's close and frees
 * the copy.
 */
#include "sim/platform/log_stream.h"

#include <cstdio>
#include <new>

namespace Velmora::Sim::LogStream {
namespace {

ssize_t writeTo(void* cookie, const char* data, std::size_t size) {
    const auto* callbacks = static_cast<const Callbacks*>(cookie);
    callbacks->write(callbacks->context, std::string_view(data, size));
    // Every byte counts as taken, whatever the host did with it, so a write never reports a
    // shortfall.
    return static_cast<ssize_t>(size);
}

int closeOf(void* cookie) {
    const auto* callbacks = static_cast<const Callbacks*>(cookie);
    callbacks->close(callbacks->context);
    delete callbacks;
    return 0;
}

}  // namespace

ImFileHandle open(const Callbacks& callbacks) {
    auto* cookie = new (std::nothrow) Callbacks(callbacks);
    if (cookie == nullptr) return nullptr;
    const cookie_io_functions_t functions{nullptr, writeTo, nullptr, closeOf};
    FILE* stream = fopencookie(cookie, "w", functions);
    if (stream == nullptr) {
        delete cookie;
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace Velmora::Sim::LogStream
