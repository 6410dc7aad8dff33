#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Velmora::Sim {

// A C++ symbol's name as its source spells it (GCC's mangling, on both
// systems); empty when `name` is no mangled C++ name.
inline std::string demangledName(const std::string& name) {
    if (!name.starts_with("_Z")) return {};
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                           std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string();
}

}  // namespace Velmora::Sim
