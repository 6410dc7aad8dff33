#include <unistd.h>

#include <iostream>

#include "sim/cli.h"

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
    return Velmora::Sim::run(argc, argv, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
