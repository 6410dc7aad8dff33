#include "sim/platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

namespace Velmora::Sim::DynamicLibrary {

std::string_view suffix() {
    return ".so";
}

void* open(const std::string& path, std::string& error) {
    // dlopen looks a name without a slash up along the system's paths.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : "unknown error";
        // dlerror's text starts with the path, which the caller names already.
        if (error.starts_with(openPath + ": ")) error.erase(0, openPath.size() + 2);
    }
    return library;
}

std::uintptr_t loadAddress(void* library) {
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return 0;
    return map->l_addr;
}

void close(void* library) {
    dlclose(library);
}

}  // namespace Velmora::Sim::DynamicLibrary
