#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Velmora::Sim::Platform {

// The program that velmora-sim runs for `velmora-sim live`: the live window
// is a program of its own, velmora-sim-live beside velmora-sim, so that
// velmora-sim's other commands start without loading a window system (SDL and
// the libraries under it). A build without a window (velmora-sim.exe) has no
// live program; its velmora-sim says so.
inline constexpr const char* kLiveProgramName = "velmora-sim-live";

// Runs the live program with `args` ("live" and its options, as given to
// velmora-sim) in this process's place: on success it does not return, and
// the live program keeps this process's id, standard streams, environment and
// working folder, and gives its exit status. Otherwise returns 1 after one
// line on `err`. One implementation per system: live_program_posix.cpp,
// live_program_windows.cpp.
int runLiveProgram(const std::vector<std::string>& args, std::ostream& err);

}  // namespace Velmora::Sim::Platform
