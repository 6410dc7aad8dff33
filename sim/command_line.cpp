/*
 * Provides the command-line pieces that the commands share: splitting an argument into an option
 * and its value, taking a value from the next argument when needed, turning plug-in paths into
 * absolute ones (with a default beside the program), checking that no two plug-ins share a library
 * name, and changing the working directory for a scope. The argument helpers work as a pair:
 * splitCommandArgument reads one argument, then takeOptionValue may move the caller's shared index
 * past the next one. WorkingDirectory records the folder to go back to only when enter succeeded.
 */
#include "sim/command_line.h"

#include "sim/loader/plugin_loader.h"
#include "sim/platform/child_process.h"
#include "sim/platform/dynamic_library.h"

namespace Velmora::Sim {

int usage(std::ostream& err, const std::string& problem) {
    err << "velmora-sim: " << problem << '\n' << "velmora-sim: velmora-sim --help lists the commands\n";
    return kUsage;
}

CommandArgument splitCommandArgument(const std::string& arg) {
    // The "=" test comes first: "--workdir=out" gives "--workdir" and "out", and "-j=4" gives "-j"
    // and "4". "--x=" gives an empty value with hasValue set, which takeOptionValue then rejects.
    // "a=b" has no leading dash, so it stands alone.
    if (const std::size_t equals = arg.find('='); arg.starts_with("-") && equals != std::string::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1), true};
    }
    if (arg.starts_with("-j") && arg.size() > 2) return {"-j", arg.substr(2), true};
    return {arg, {}, false};
}

std::string takeOptionValue(const std::vector<std::string>& args, std::size_t& i, CommandArgument& argument) {
    if (!argument.hasValue) {
        // At the last argument `i` stays where it is. Otherwise the next argument is taken
        // whatever it is, even one that starts with a dash.
        if (i + 1 == args.size()) return argument.name + " needs a value";
        argument.value = args[++i];
        argument.hasValue = true;
    }
    return argument.value.empty() ? argument.name + " needs a value" : std::string();
}

std::filesystem::path programFolder() {
    const std::string self = Platform::runningProgramPath();
    // An empty folder makes defaultPluginPath return the bare file name, which
    // std::filesystem::absolute then resolves against the current directory.
    return self.empty() ? std::filesystem::path() : std::filesystem::path(self).parent_path();
}

std::string defaultPluginPath() {
    const std::string name = "Quellix" + std::string(DynamicLibrary::suffix());
    const std::filesystem::path folder = programFolder();
    return folder.empty() ? name : (folder / name).string();
}

std::vector<std::string> absolutePluginPaths(const std::vector<std::string>& given) {
    std::vector<std::string> paths;
    // The default applies only when no plug-in was given at all.
    for (const std::string& path : given.empty() ? std::vector{defaultPluginPath()} : given) {
        // Relative paths resolve against the current directory at this moment, so this must run
        // before WorkingDirectory::enter changes it.
        paths.push_back(std::filesystem::absolute(path).string());
    }
    return paths;
}

std::string samePluginNames(const std::vector<std::string>& plugins) {
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        // Each pair is compared once (j < i). The first repeat found is reported, with the earlier
        // path named first.
        for (std::size_t j = 0; j < i; ++j) {
            if (libraryNameOf(plugins[i]) == libraryNameOf(plugins[j])) {
                return "two plug-ins are named " + libraryNameOf(plugins[i]) + ": " + plugins[j] + " and " + plugins[i];
            }
        }
    }
    return {};
}

WorkingDirectory::~WorkingDirectory() {
    // A destructor cannot report failure, so the error goes into `ignored_`. `previous_` is empty
    // unless enter succeeded, so a failed enter moves nothing back.
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored_);
}

std::string WorkingDirectory::enter(const std::string& dir) {
    std::error_code error;
    std::filesystem::path previous = std::filesystem::current_path(error);
    // A folder named for this run is made, parents too, as `mkdir -p` would.
    if (!error) std::filesystem::create_directories(dir, error);
    // If create_directories or this call fails, `previous_` stays unset, so nothing is restored.
    // Folders that create_directories already made stay in place.
    if (!error) std::filesystem::current_path(dir, error);
    if (error) return error.message();
    previous_ = std::move(previous);
    return {};
}

}  // namespace Velmora::Sim
