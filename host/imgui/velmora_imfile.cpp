// Dear ImGui's file functions for the SDK's stream (velmora_imconfig.h),
// compiled into every copy of Dear ImGui that the SDK builds.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "imgui.h"

namespace {

// UTF-8 to the system's wide characters, for _wfopen: a file name in any script opens.
std::wstring wide(const char* utf8) {
    // The lead byte gives the count of continuation bytes. Only bytes of the form 10xxxxxx are
    // taken, so a cut-short sequence keeps its partial value. Values above 0xFFFF become a
    // surrogate pair: 0x1F600 gives 0xF600 after the subtraction, then 0xD83D and 0xDE00.
    std::wstring text;
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
        unsigned int c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07u : more == 2 ? 0x0Fu : more == 1 ? 0x1Fu : 0x7Fu;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3Fu);
        if (c >= 0x10000) {
            text += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += static_cast<wchar_t>(c);
        }
    }
    return text;
}

std::FILE* fileOf(ImFileHandle handle) {
    return static_cast<std::FILE*>(handle->file);
}

}  // namespace

ImFileHandle ImFileOpen(const char* filename, const char* mode) {
    std::FILE* file = _wfopen(wide(filename).c_str(), wide(mode).c_str());
    if (file == nullptr) return nullptr;
    // calloc leaves context and both callbacks null. If the allocation fails, the opened file is
    // closed.
    auto* handle = static_cast<VelmoraImFile*>(std::calloc(1, sizeof(VelmoraImFile)));
    if (handle == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    handle->file = file;
    return handle;
}

bool ImFileClose(ImFileHandle handle) {
    // A function stream is handed to its owner's close callback, which frees it, so the handle is
    // not freed here.
    if (handle->file == nullptr) {
        handle->close(handle->context);
        return true;
    }
    const bool closed = std::fclose(fileOf(handle)) == 0;
    std::free(handle);
    return closed;
}

unsigned long long ImFileGetSize(ImFileHandle handle) {
    // A function stream has no size, so the function reports all ones. For files, the position is
    // restored after seeking to the end.
    if (handle->file == nullptr) return static_cast<unsigned long long>(-1);
    std::FILE* file = fileOf(handle);
    const long long at = _ftelli64(file);
    if (at < 0 || _fseeki64(file, 0, SEEK_END) != 0) return static_cast<unsigned long long>(-1);
    const long long size = _ftelli64(file);
    _fseeki64(file, at, SEEK_SET);
    return size < 0 ? static_cast<unsigned long long>(-1) : static_cast<unsigned long long>(size);
}

unsigned long long ImFileRead(void* data, unsigned long long size, unsigned long long count, ImFileHandle handle) {
    // A function stream cannot be read and reports 0 items.
    if (handle->file == nullptr) return 0;
    return std::fread(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), fileOf(handle));
}

unsigned long long ImFileWrite(const void* data, unsigned long long size, unsigned long long count, ImFileHandle handle) {
    // The callback gets size*count bytes at once. Its byte count divided by size gives whole
    // items, and a size of 0 returns 0 to avoid dividing by zero.
    if (handle->file == nullptr) return size == 0 ? 0 : handle->write(handle->context, data, size * count) / size;
    return std::fwrite(data, static_cast<std::size_t>(size), static_cast<std::size_t>(count), fileOf(handle));
}
