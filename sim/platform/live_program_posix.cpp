/*
 * Replaces this process with velmora-sim-live from the program's folder, passing that path as
 * argv[0], then the given arguments, then the null that execv needs to end the list.
 */
#include "sim/platform/live_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/command_line.h"

namespace Velmora::Sim::Platform {

int runLiveProgram(const std::vector<std::string>& args, std::ostream& err) {
    const std::string program = (Sim::programFolder() / kLiveProgramName).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // execv returns only when it failed; errno is kept before anything is written to err, and
    // ENOENT means no such file is there.
    const int error = errno;
    if (error == ENOENT) {
        err << "velmora-sim: live is not part of this build: there is no " << program << '\n';
    } else {
        err << "velmora-sim: cannot run " << program << ": " << std::strerror(error) << '\n';
    }
    return Sim::kFailure;
}

}  // namespace Velmora::Sim::Platform
