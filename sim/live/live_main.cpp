// velmora-sim-live: the live window, which `velmora-sim live` runs in its
// place (live_program.h). Its command line is velmora-sim's: "live" and its options.
#include <iostream>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/live/live_command.h"

// Read by LeakSanitizer in a sanitizer build, unused otherwise: what the
// window system's libraries keep for the whole process (D-Bus's shared
// connection, which SDL opens with the window) is not ours to free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// Nor is a report of those suppressions: standard error stays the program's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty() || args[0] != "live") {
        return Velmora::Sim::usage(std::cerr, "velmora-sim-live is the window of velmora-sim live: run that");
    }
    return Velmora::Sim::runLiveCommand(args, std::cout, std::cerr);
}
