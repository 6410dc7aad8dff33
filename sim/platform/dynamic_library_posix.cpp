#include "sim/platform/dynamic_library.h"

#include <dlfcn.h>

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

void* symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void close(void* library) {
    dlclose(library);
}

std::string exportedNameAt(const void* address) {
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) && info.dli_sname && info.dli_saddr == address) {
        return info.dli_sname;
    }
    return {};
}

}  // namespace Velmora::Sim::DynamicLibrary
