/*
 * Starts the program: its arguments, as Program::arguments gives them, go to run with the standard
 * streams, and run's result becomes the exit status.
 */
#include <iostream>
#include <vector>

#include "sim/cli.h"
#include "sim/platform/program.h"

int main(int argc, char** argv) {
    namespace Program = Velmora::Sim::Program;
    Program::useBinaryStandardStreams();
    const std::vector<std::string> arguments = Program::arguments(argc, argv);
    std::vector<const char*> pointers;
    // These pointers lead into the strings held by arguments, which stays unchanged and in scope
    // until run returns.
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return Velmora::Sim::run(static_cast<int>(pointers.size()), pointers.data(), std::cout, std::cerr,
                             Program::standardOutputIsTerminal());
}
