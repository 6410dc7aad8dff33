#include "sim/platform/dynamic_library.h"

#include <windows.h>

#include <vector>

#include "sim/platform/windows_text.h"

namespace Velmora::Sim::DynamicLibrary {

std::string_view suffix() {
    return ".dll";
}

void* open(const std::string& path, std::string& error) {
    // The full path: LoadLibraryExW would look a bare name up along the
    // system's paths, and the DLLs a plug-in needs are looked for beside it.
    const std::wstring given = Windows::wide(path);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            error = Windows::messageOf(GetLastError());
            return nullptr;
        }
        if (length < full.size()) break;
        full.resize(length + 1);
    }
    // No message box for a DLL that cannot be loaded: the reason is the caller's to tell.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD failure = GetLastError();
    SetErrorMode(previousMode);
    if (library == nullptr) error = Windows::messageOf(failure);
    return library;
}

std::uintptr_t loadAddress(void* library) {
    // A module's handle is the address it is loaded at.
    return reinterpret_cast<std::uintptr_t>(library);
}

void close(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace Velmora::Sim::DynamicLibrary
