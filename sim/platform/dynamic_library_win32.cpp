#include "sim/platform/dynamic_library.h"

#include <windows.h>

#include <cstring>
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

void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string exportedNameAt(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    // The export table of a module the system has loaded, as it lies in memory.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0) return {};
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (base + functions[ordinals[i]] == address) return reinterpret_cast<const char*>(base + names[i]);
    }
    return {};
}

}  // namespace Velmora::Sim::DynamicLibrary
