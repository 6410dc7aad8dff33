/*
 * Reads `live`'s arguments into LiveOptions and a list of plug-ins, and reports a bad line through
 * usage() before it looks for a display. It then enters the working directory, if one was given,
 * and runs the session. liveWindowSize reads "WxH" strictly: digits only, within the window
 * bounds.
 */
#include "sim/live/live_command.h"

#include <cstdlib>
#include <filesystem>

#include "sim/command_line.h"
#include "sim/live/live_session.h"

namespace Velmora::Sim {

std::optional<std::pair<int, int>> liveWindowSize(const std::string& text) {
    // Splits at the first 'x': "1280x720" gives (1280, 720), while "1280x720x3" fails because
    // "720x3" holds a non-digit and "100x100" fails the bounds.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto number = [](const std::string& digits) -> std::optional<int> {
        // Five digits are past every bound: longer is out of range without being read.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        // Five digits or fewer always fit an int, so stoi cannot throw here.
        return std::stoi(digits);
    };
    const auto width = number(text.substr(0, x));
    const auto height = number(text.substr(x + 1));
    if (!width || !height || *width < kLiveSmallestWidth || *width > kLiveLargestWidth ||
        *height < kLiveSmallestHeight || *height > kLiveLargestHeight) {
        return std::nullopt;
    }
    return std::make_pair(*width, *height);
}

int runLiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> plugins;
    std::string workdir;
    LiveOptions options;
    // Starts at 1: args[0] is "live" itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        CommandArgument argument = splitCommandArgument(args[i]);
        const std::string& arg = argument.name;
        if (arg == "--frame-stats" || arg == "--watch") {
            // A flag given with a value, as "--watch=1", is a usage error.
            if (argument.hasValue) return usage(err, arg + " takes no value");
            (arg == "--watch" ? options.watch : options.frameStats) = true;
            continue;
        }
        if (arg != "--plugin" && arg != "--workdir" && arg != "--record" && arg != "--size") {
            // An argument without a leading "-" would be a scenario, which live does not take.
            return usage(err, arg.starts_with("-") ? "unknown option " + args[i] : "live takes no SCENARIO: " + arg);
        }
        // Any text returned is a problem, reported as usage.
        if (std::string problem = takeOptionValue(args, i, argument); !problem.empty()) return usage(err, problem);
        const std::string& value = argument.value;
        if (arg == "--plugin") {
            plugins.push_back(value);
        } else if (arg == "--workdir") {
            workdir = value;
        } else if (arg == "--record") {
            // Made absolute before the working directory is entered below, so a relative FILE
            // names a place from where the command was run.
            options.recordPath = std::filesystem::absolute(value).string();
        } else {
            const auto size = liveWindowSize(value);
            if (!size) {
                // A bad size gets its own message, naming the bounds, but the same kUsage status.
                err << "velmora-sim: --size takes WxH from " << kLiveSmallestWidth << 'x' << kLiveSmallestHeight
                    << " to " << kLiveLargestWidth << 'x' << kLiveLargestHeight << " (e.g. 1280x720), not " << value
                    << '\n';
                return kUsage;
            }
            options.width = size->first;
            options.height = size->second;
        }
    }
    // Duplicate plug-in names are checked only once every option has been read.
    if (const std::string problem = samePluginNames(plugins); !problem.empty()) return usage(err, problem);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either variable, set and not empty, counts as a display.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        err << "velmora-sim: live needs a display (set DISPLAY), or use play\n";
        return kFailure;
    }
    // Also made absolute before the working directory changes.
    options.pluginPaths = absolutePluginPaths(plugins);
    WorkingDirectory workingDirectory;
    if (!workdir.empty()) {
        if (const std::string error = workingDirectory.enter(workdir); !error.empty()) {
            err << "velmora-sim: cannot work in " << workdir << ": " << error << '\n';
            return kFailure;
        }
    }
    return runLiveSession(options, out, err);
}

}  // namespace Velmora::Sim
