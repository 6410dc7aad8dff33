#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

// What velmora-sim's commands share of the command line: its exit statuses,
// its usage message, the plug-ins' paths and the working folder. Used by
// velmora-sim and by the live window's program, which velmora-sim runs for
// `live`.
namespace Velmora::Sim {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// "velmora-sim: PROBLEM" and where the commands are listed, on `err`; returns kUsage.
int usage(std::ostream& err, const std::string& problem);

// One argument of a command's line, as every command reads its options:
// "--name=value" is the option and its value, "-jN" is -j and N, and
// anything else (an operand, a flag, an option whose value comes next)
// stands alone.
struct CommandArgument {
    std::string name;  // the option, or the whole argument
    std::string value;
    bool hasValue = false;  // the value came with the option
};
CommandArgument splitCommandArgument(const std::string& arg);

// The value of the option `argument`: the one it came with, else the next
// argument (`i` then moves past it). Empty when the value is there and not
// empty, else "NAME needs a value".
std::string takeOptionValue(const std::vector<std::string>& args, std::size_t& i, CommandArgument& argument);

// The folder of the running program; empty when it cannot be told.
std::filesystem::path programFolder();

// Quellix.so (Quellix.dll) in the folder of the running program.
std::string defaultPluginPath();

// The plug-ins' paths as given (default: Quellix.so beside the program), made
// absolute so that they mean the same after a change of directory.
std::vector<std::string> absolutePluginPaths(const std::vector<std::string>& given);

// Scenarios name plug-ins by their file names: two of one name could not be
// told apart. Empty when none are, else the problem.
std::string samePluginNames(const std::vector<std::string>& plugins);

// Changes the working directory for as long as it lives.
class WorkingDirectory {
public:
    WorkingDirectory() = default;
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // Makes `dir` (and its parents) when it does not exist, then enters it.
    // Empty on success, else the reason.
    std::string enter(const std::string& dir);

private:
    std::filesystem::path previous_;
    std::error_code ignored_;
};

}  // namespace Velmora::Sim
