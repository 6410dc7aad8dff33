#pragma once

// The requests to stop that a person or the system sends a program that runs
// for a while (`velmora-sim test`): SIGINT (Ctrl+C), SIGTERM and SIGHUP; on
// Windows Ctrl+C, Ctrl+Break and the console closing. While a StopSignals
// lives they no longer end the program at once: they are noted, so that it
// can end its own work and clean up first. One file per system implements it.

#include <string>

namespace Velmora::Sim::Platform {

class StopSignals {
public:
    StopSignals();   // from now on, the requests are noted
    ~StopSignals();  // and from now on they act as before
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether one came; safe from any thread.
    bool requested() const;
    // The first that came, as "SIGTERM"; empty when none did.
    std::string name() const;
    // The exit status a shell expects of a program it ended: 128 + the signal's number.
    int exitStatus() const;
};

}  // namespace Velmora::Sim::Platform
