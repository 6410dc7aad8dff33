#include <iostream>
#include <vector>

#include "sim/cli.h"
#include "sim/platform/program.h"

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
    namespace Program = Velmora::Sim::Program;
    Program::useBinaryStandardStreams();
    const std::vector<std::string> arguments = Program::arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return Velmora::Sim::run(static_cast<int>(pointers.size()), pointers.data(), std::cout, std::cerr,
                             Program::standardOutputIsTerminal());
}
