#pragma once

// Loading a library into the host: dlopen on Linux, LoadLibraryExW on Windows.
// A library is a handle (void*) that only these functions interpret.
//
// Paths are UTF-8 and paths as everywhere else: a bare file name is the file
// in the working folder, never a library looked for along the system's paths.
//
// Threads: the system's loader serialises these calls; the host makes them
// from its one thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Sim::DynamicLibrary {

// The file name suffix of a loadable library: ".so" or ".dll".
std::string_view suffix();

// Opens the library at `path`: every symbol it imports is resolved now, and its
// own symbols stay out of every other library's lookups (two plug-ins may
// export the same names). Its static constructors run here. The same file
// opened twice gives the same handle. Null on failure, with `error` set to the
// system loader's reason (without the path, which the caller names).
void* open(const std::string& path, std::string& error);

// Where the library is loaded: the address its file's offsets (ELF) or
// relative addresses (PE) count from (exported_symbols.h). Asks the system's
// loader only about its own bookkeeping, never reads the library's tables.
std::uintptr_t loadAddress(void* library);

// Closes the handle; the library's static destructors run when it was the last.
void close(void* library);

}  // namespace Velmora::Sim::DynamicLibrary
