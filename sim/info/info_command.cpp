#include "sim/info/info_command.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string_view>

#include "sim/command_line.h"
#include "sim/info/plugin_info.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/isolated_run.h"
#include "velmora/host.h"

namespace Velmora::Sim {
namespace {

// The console lines written since `writtenBefore`, as far as the console still keeps them.
std::vector<std::string> linesSince(const Host::Console& console, std::uint64_t writtenBefore) {
    const std::vector<std::string> lines = console.lines();
    const std::size_t count = std::min<std::size_t>(console.written() - writtenBefore, lines.size());
    return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

// A note says what is being done to which library: "loading", a NUL, the path.
std::string noteOf(std::string_view doing, const std::string& path) {
    return std::string(doing) + '\0' + path;
}

int describeTogether(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err,
                     const Platform::Note& note) {
    Host::HostState host;
    PluginLoader loader(host);
    std::map<Host::OwnerId, std::vector<std::string>> atLoad;
    for (const std::string& path : paths) {
        const std::uint64_t writtenBefore = host.console.written();
        note(noteOf("loading", path));
        if (const std::string error = loader.load(path); !error.empty()) {
            err << "velmora-sim: " << error << '\n';
            // What did load goes as it would at the end: its destructors are the copy's to survive too.
            while (loader.isLoaded()) {
                note(noteOf("unloading", loader.plugins().back()->path));
                loader.unload(*loader.plugins().back());
            }
            return kFailure;
        }
        // Not loaded after all when it threw while starting: there is nothing to describe.
        if (loader.isLoaded() && atLoad.count(loader.plugins().back()->owner) == 0) {
            atLoad[loader.plugins().back()->owner] = linesSince(host.console, writtenBefore);
        }
    }

    // Each described before any goes: its registrations go with it.
    std::vector<std::string> reports;
    std::vector<Host::OwnerId> owners;
    for (const auto& plugin : loader.plugins()) {
        note(noteOf("being described", plugin->path));
        std::ostringstream report;
        writePluginInfo(*plugin, host, atLoad[plugin->owner], report);
        reports.push_back(report.str());
        owners.push_back(plugin->owner);
    }
    std::map<Host::OwnerId, std::vector<std::string>> atUnload;
    while (loader.isLoaded()) {
        const LoadedPlugin& last = *loader.plugins().back();
        const Host::OwnerId owner = last.owner;
        const std::uint64_t writtenBefore = host.console.written();
        note(noteOf("unloading", last.path));
        loader.unload(last);
        atUnload[owner] = linesSince(host.console, writtenBefore);
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i > 0) out << '\n';
        out << reports[i];
        const std::vector<std::string>& lines = atUnload[owners[i]];
        out << "console at unload (" << lines.size() << "):\n";
        for (const std::string& line : lines) out << "  " << line << '\n';
    }
    if (const std::vector<std::string> faults = host.takeFaults(); !faults.empty()) {
        // The first fault is the cause; whatever else failed followed from it.
        err << "velmora-sim: " << faults.front() << '\n';
        return kFailure;
    }
    return kSuccess;
}

}  // namespace

int runInfo(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    const Platform::IsolatedOutcome outcome = Platform::runIsolated([&paths](const Platform::Note& note) {
        std::ostringstream described;
        std::ostringstream problems;
        const int status = describeTogether(paths, described, problems, note);
        return Platform::IsolatedResult{status, described.str(), problems.str()};
    });
    if (outcome.result) {
        out << outcome.result->out;
        err << outcome.result->err;
        return outcome.result->status;
    }
    const std::size_t split = outcome.lastNote.find('\0');
    if (split == std::string::npos) {
        err << "velmora-sim: info ended before it described anything: " << outcome.ending << '\n';
        return kFailure;
    }
    const std::string doing = outcome.lastNote.substr(0, split);
    const std::string path = outcome.lastNote.substr(split + 1);
    const bool exited = outcome.ending.starts_with("exit status");
    err << "velmora-sim: " << path << (exited ? " ended the program while " : " crashed while ") << doing << ": "
        << outcome.ending << '\n';
    return kFailure;
}

}  // namespace Velmora::Sim
