#include "sim/platform/wall_clock.h"
#include "sim/platform/wall_clock_state.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

// FILETIME counts 100 ns ticks from 1601-01-01 00:00 UTC.
constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

using Velmora::Sim::WallClock::State::virtualMode;
using Velmora::Sim::WallClock::State::virtualTicks;

using GetSystemTimeFunction = void(WINAPI*)(LPFILETIME);
using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// The system's own functions, found before any import table is rewritten:
// this program's table is rewritten too, so its own calls by name would come
// back here.
struct SystemFunctions {
    GetProcAddressFunction getProcAddress;
    GetSystemTimeFunction plain;
    GetSystemTimeFunction precise;  // Windows 8 and later; else the plain one
};

const SystemFunctions& systemFunctions() {
    static const SystemFunctions functions = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        SystemFunctions found{&GetProcAddress, &GetSystemTimeAsFileTime, &GetSystemTimeAsFileTime};
        if (kernel != nullptr) {
            const auto address = [kernel](const char* name) { return reinterpret_cast<void*>(GetProcAddress(kernel, name)); };
            if (void* f = address("GetProcAddress")) found.getProcAddress = reinterpret_cast<GetProcAddressFunction>(f);
            if (void* f = address("GetSystemTimeAsFileTime")) found.plain = reinterpret_cast<GetSystemTimeFunction>(f);
            found.precise = found.plain;
            if (void* f = address("GetSystemTimePreciseAsFileTime")) found.precise = reinterpret_cast<GetSystemTimeFunction>(f);
        }
        return found;
    }();
    return functions;
}

GetSystemTimeFunction systemClock() {
    return systemFunctions().precise;
}

void setFileTime(LPFILETIME time, std::int64_t ticks) {
    const auto value = static_cast<std::uint64_t>(ticks + kTicksFrom1601To1970);
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// What a plug-in's import table leads to once reach() has rewritten it.
void WINAPI hostGetSystemTimeAsFileTime(LPFILETIME time) {
    if (virtualMode.load(std::memory_order_relaxed)) {
        setFileTime(time, virtualTicks.load(std::memory_order_relaxed));
    } else {
        systemFunctions().plain(time);
    }
}

void WINAPI hostGetSystemTimePreciseAsFileTime(LPFILETIME time) {
    if (virtualMode.load(std::memory_order_relaxed)) {
        setFileTime(time, virtualTicks.load(std::memory_order_relaxed));
    } else {
        systemClock()(time);
    }
}

// The host's stand-in for an imported function of this name, or null.
void* replacementFor(const char* name);

// A runtime that looks the precise clock up by name (winpthreads does) gets the host's.
FARPROC WINAPI hostGetProcAddress(HMODULE module, LPCSTR name) {
    const FARPROC found = systemFunctions().getProcAddress(module, name);
    // A name, not an ordinal (which is below 64 K); only a function the module has.
    if (found != nullptr && reinterpret_cast<std::uintptr_t>(name) > 0xFFFF) {
        if (std::strcmp(name, "GetSystemTimeAsFileTime") == 0) {
            return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&hostGetSystemTimeAsFileTime));
        }
        if (std::strcmp(name, "GetSystemTimePreciseAsFileTime") == 0) {
            return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&hostGetSystemTimePreciseAsFileTime));
        }
    }
    return found;
}

void* replacementFor(const char* name) {
    if (std::strcmp(name, "GetSystemTimeAsFileTime") == 0) return reinterpret_cast<void*>(&hostGetSystemTimeAsFileTime);
    if (std::strcmp(name, "GetSystemTimePreciseAsFileTime") == 0) {
        return reinterpret_cast<void*>(&hostGetSystemTimePreciseAsFileTime);
    }
    if (std::strcmp(name, "GetProcAddress") == 0) return reinterpret_cast<void*>(&hostGetProcAddress);
    return nullptr;
}

void writeSlot(ULONG_PTR* slot, void* value) {
    DWORD previous = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return;
    *slot = reinterpret_cast<ULONG_PTR>(value);
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

// Rewrites the module's import table: every slot of one of the three
// functions, whichever DLL it is imported from, leads to the host's.
void rewriteImports(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        auto* slot = reinterpret_cast<ULONG_PTR*>(base + entry->FirstThunk);
        if (entry->OriginalFirstThunk == 0) {
            // No names kept beside the bound addresses: match by what the system gave.
            const HMODULE from = GetModuleHandleA(reinterpret_cast<const char*>(base + entry->Name));
            for (const char* name : {"GetSystemTimeAsFileTime", "GetSystemTimePreciseAsFileTime", "GetProcAddress"}) {
                const FARPROC real = from ? systemFunctions().getProcAddress(from, name) : nullptr;
                for (ULONG_PTR* s = slot; real != nullptr && *s != 0; ++s) {
                    if (*s == reinterpret_cast<ULONG_PTR>(real)) writeSlot(s, replacementFor(name));
                }
            }
            continue;
        }
        const auto* lookup = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        for (; lookup->u1.AddressOfData != 0; ++lookup, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + lookup->u1.AddressOfData);
            if (void* replacement = replacementFor(reinterpret_cast<const char*>(byName->Name))) {
                writeSlot(slot, replacement);
            }
        }
    }
}

// The program's own reads too, as on Linux: a plug-in compiled into a test
// program reads the clock through the program's import table. Rewritten before
// main, before the runtime has looked up and kept a clock function of its own.
const bool programReached = [] {
    systemFunctions();
    rewriteImports(GetModuleHandleW(nullptr));
    return true;
}();

}  // namespace

namespace Velmora::Sim::WallClock {

std::int64_t systemNow() {
    FILETIME time{};
    systemClock()(&time);
    const std::uint64_t value = std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    return static_cast<std::int64_t>(value) - kTicksFrom1601To1970;
}

void reach(void* library) {
    if (library != nullptr) rewriteImports(static_cast<HMODULE>(library));
}

}  // namespace Velmora::Sim::WallClock
