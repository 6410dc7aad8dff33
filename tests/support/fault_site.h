#pragma once

#include <cstdlib>
#include <string>

// Where the fault fixture (tests/fixtures/faulty_plugin.cpp) throws, through
// FAULT_SITE in the environment, for as long as this lives.
class FaultSite {
public:
    explicit FaultSite(const std::string& site) { ::setenv("FAULT_SITE", site.c_str(), 1); }
    ~FaultSite() { ::unsetenv("FAULT_SITE"); }
    FaultSite(const FaultSite&) = delete;
    FaultSite& operator=(const FaultSite&) = delete;
};

// The console line of a fault of the fixture, as the host logs it.
inline std::string fixtureFault(const std::string& callback, const std::string& text,
                                const std::string& plugin = "Fault Fixture") {
    return "Plug-in \"" + plugin + "\" threw from " + callback + ": " + text +
           ". The host no longer calls it and unloads it.";
}
