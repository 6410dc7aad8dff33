/*
 * Gives program.h's answers on POSIX: the arguments pass through as given, the program's path
 * comes from the /proc/self/exe link, and the fonts come from a fixed system folder.
 */
#include "sim/platform/program.h"

#include <unistd.h>

#include <filesystem>

namespace Velmora::Sim::Program {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string executablePath() {
    std::error_code error;
    // Without /proc, or when the link cannot be read, the path comes back empty.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string fontFolder() {
    return "/usr/share/fonts/truetype/dejavu/";
}

void useBinaryStandardStreams() {}

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace Velmora::Sim::Program
