#include <unistd.h>

#include <iostream>

#include "sim/cli.h"

int main(int argc, char** argv) {
    return Velmora::Sim::run(argc, argv, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
