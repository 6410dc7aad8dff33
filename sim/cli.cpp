#include "sim/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/plugin_info.h"
#include "sim/plugin_loader.h"
#include "sim/render/screen.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_player.h"
#include "velmora/host.h"

namespace Velmora::Sim {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: velmora-sim info PATH\n"
    "       velmora-sim play SCENARIO [--plugin PATH] [--workdir DIR]\n"
    "  info  loads the plug-in library PATH, describes it and unloads it\n"
    "  play  replays SCENARIO with the plug-in (default: Quellix.so beside velmora-sim),\n"
    "        in DIR when given; console lines go to standard output as \"[console] LINE\"\n";

int usage(std::ostream& err, const std::string& problem) {
    err << "velmora-sim: " << problem << '\n' << kUsageText;
    return kUsage;
}

// Quellix.so in the folder of the running program.
std::string defaultPluginPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("Quellix.so") : (self.parent_path() / "Quellix.so").string();
}

// Changes the working directory for as long as it lives.
class WorkingDirectory {
public:
    WorkingDirectory() = default;
    ~WorkingDirectory() {
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored_);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // Empty on success, else the reason.
    std::string enter(const std::string& dir) {
        std::error_code error;
        std::filesystem::path previous = std::filesystem::current_path(error);
        if (!error) std::filesystem::current_path(dir, error);
        if (error) return error.message();
        previous_ = std::move(previous);
        return {};
    }

private:
    std::filesystem::path previous_;
    std::error_code ignored_;
};

// The wall clock reads only what the player sets while this lives.
class VirtualClock {
public:
    VirtualClock() : wasVirtual_(Host::WallClock::isVirtual()) {
        Host::WallClock::useVirtual(Scenario::kDefaultStartTicks);
    }
    ~VirtualClock() {
        if (!wasVirtual_) Host::WallClock::useSystem();
    }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

private:
    bool wasVirtual_;
};

std::optional<std::string> readFile(const std::string& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int info(const std::string& path, std::ostream& out, std::ostream& err) {
    Host::HostState host;
    PluginLoader loader(host);
    if (const std::string error = loader.load(path); !error.empty()) {
        err << "velmora-sim: " << error << '\n';
        return kFailure;
    }
    writePluginInfo(loader.plugin(), host, out);
    const std::size_t linesBefore = host.console.lines().size();
    loader.unload();
    const auto& lines = host.console.lines();
    out << "console at unload (" << lines.size() - linesBefore << "):\n";
    for (std::size_t i = linesBefore; i < lines.size(); ++i) out << "  " << lines[i] << '\n';
    return kSuccess;
}

struct PlayArguments {
    std::string scenario;
    std::string plugin;
    std::string workdir;
};

int play(const PlayArguments& arguments, std::ostream& out, std::ostream& err) {
    std::string problem;
    const std::optional<std::string> text = readFile(arguments.scenario, problem);
    if (!text) {
        err << arguments.scenario << ": cannot read the scenario: " << problem << '\n';
        return kUsage;
    }

    Host::HostState host;
    Scenario::ParseResult parsed = Scenario::parseScenario(*text, arguments.scenario, host.events);
    if (!parsed.errors.empty()) {
        for (const std::string& error : parsed.errors) err << error << '\n';
        return kUsage;
    }

    // Both paths given on the command line mean what they meant before the change of directory.
    const std::string pluginPath =
        std::filesystem::absolute(arguments.plugin.empty() ? defaultPluginPath() : arguments.plugin).string();
    WorkingDirectory workingDirectory;
    if (!arguments.workdir.empty()) {
        if (const std::string error = workingDirectory.enter(arguments.workdir); !error.empty()) {
            err << "velmora-sim: cannot work in " << arguments.workdir << ": " << error << '\n';
            return kFailure;
        }
    }

    VirtualClock clock;
    host.console.setSink([&out](const std::string& line) { out << "[console] " << line << std::endl; });
    Screen screen;
    PluginLoader loader(host);
    if (const std::string error = loader.load(pluginPath); !error.empty()) {
        err << "velmora-sim: " << error << '\n';
        return kFailure;
    }
    Scenario::Player player(host, loader, screen, pluginPath, out, err);
    const bool allWell = player.run(parsed.script);
    loader.unload();
    out.flush();
    return allWell ? kSuccess : kFailure;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) return usage(err, "no command given");
    const std::string& command = args[0];

    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsageText;
        return kSuccess;
    }
    if (command == "info") {
        if (args.size() != 2) return usage(err, "info takes exactly one PATH");
        return info(args[1], out, err);
    }
    if (command == "play") {
        PlayArguments arguments;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& arg = args[i];
            std::string* option = arg == "--plugin" ? &arguments.plugin : arg == "--workdir" ? &arguments.workdir : nullptr;
            if (option) {
                if (i + 1 == args.size() || args[i + 1].empty()) return usage(err, arg + " needs a value");
                *option = args[++i];
            } else if (arg.starts_with("--plugin=")) {
                arguments.plugin = arg.substr(9);
            } else if (arg.starts_with("--workdir=")) {
                arguments.workdir = arg.substr(10);
            } else if (arg.starts_with("-") && arg != "-") {
                return usage(err, "unknown option " + arg);
            } else if (arguments.scenario.empty()) {
                arguments.scenario = arg;
            } else {
                return usage(err, "play takes one SCENARIO");
            }
        }
        if (arguments.scenario.empty()) return usage(err, "play needs a SCENARIO");
        return play(arguments, out, err);
    }
    return usage(err, "unknown command " + command);
}

}  // namespace Velmora::Sim
