/*
 * Runs `velmora-sim check --child` in a new private folder that holds the sequence file and an
 * empty working folder, and turns what the child did into at most one Fault and, where needed, a
 * problem of the checker's own. runIn does the whole cycle: it writes the sequence, builds the
 * arguments, runs the child with a time limit, reads the exit state and the check-fault lines on
 * standard error, looks for stray files beside the working folder and removes the folder. play and
 * discover both call runIn, and discover also reads the check-var, check-item and check-entry
 * lines into a PluginSurface. When several faults show, the one earliest in faultKinds() is kept.
 */
#include "sim/check/child_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/child_process.h"
#include "sim/scenario/quoted_text.h"
#include "sim/testing/private_folder.h"

namespace Velmora::Sim::Check {
namespace {

namespace fs = std::filesystem;

// Used as each child run's error-output limit: 1 << 20, that is 1048576 bytes.
constexpr std::size_t kMostErrorOutput = 1u << 20;
constexpr const char* kSequenceFile = "sequence.scenario";
constexpr const char* kWorkFolder = "work";

// getline drops each '\n' but leaves a '\r' in place.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// `check-fault KIND LINE "PLUGIN" "SUMMARY"`.
std::optional<Fault> readFault(std::string_view line) {
    constexpr std::string_view kStart = "check-fault ";
    if (!line.starts_with(kStart)) return std::nullopt;
    line.remove_prefix(kStart.size());
    Fault fault;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    fault.kind = std::string(line.substr(0, space));
    line.remove_prefix(space + 1);
    const std::size_t space2 = line.find(' ');
    if (space2 == std::string_view::npos) return std::nullopt;
    // atoi gives 0 for a field that is not a number, which Fault reads as "line not known".
    fault.line = std::atoi(std::string(line.substr(0, space2)).c_str());
    line.remove_prefix(space2 + 1);
    std::string problem;
    std::string_view rest;
    const std::optional<std::string> plugin = readQuotedText(line, rest, problem);
    // The character after the plugin text is taken as the separator and skipped, so something must
    // follow the plugin text.
    if (!plugin || rest.empty()) return std::nullopt;
    fault.plugin = *plugin;
    rest.remove_prefix(1);
    const std::optional<std::string> summary = readQuotedText(rest, rest, problem);
    if (!summary) return std::nullopt;
    fault.summary = *summary;
    return fault;
}

// The quoted texts of a discovery line after its first word.
std::vector<std::string> quotedFields(std::string_view line, std::size_t& consumed) {
    std::vector<std::string> fields;
    std::string problem;
    std::string_view rest = line;
    while (!rest.empty() && rest.front() == '"') {
        const std::optional<std::string> text = readQuotedText(rest, rest, problem);
        if (!text) break;
        fields.push_back(*text);
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    consumed = line.size() - rest.size();
    return fields;
}

// The position in faultKinds(); an unknown kind gets the list's size and so ranks after every
// known kind.
std::size_t rank(const std::string& kind) {
    const auto& kinds = faultKinds();
    return static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
}

}  // namespace

ChildRunner::ChildRunner(std::string program, std::vector<std::string> plugins, double hangSeconds,
                         double slowMilliseconds)
    : program_(std::move(program)),
      plugins_(std::move(plugins)),
      hangSeconds_(hangSeconds),
      slowMilliseconds_(slowMilliseconds) {}

ChildRunOutcome ChildRunner::play(const std::vector<std::string>& lines) const {
    return runIn(lines, false, nullptr);
}

PluginSurface ChildRunner::discover(ChildRunOutcome& outcome) const {
    std::string errorOutput;
    outcome = runIn({}, true, &errorOutput);
    PluginSurface surface;
    // Names come from the given paths rather than from the child, so the surface lists every
    // plug-in even when discovery ran into trouble.
    for (const std::string& path : plugins_) surface.plugins.push_back(libraryNameOf(path));
    for (const std::string& line : linesOf(errorOutput)) {
        std::size_t consumed = 0;
        if (line.starts_with("check-var ")) {
            // The offset 10 skips `check-var `; after the two quoted texts come the MIN and MAX
            // words.
            const std::string_view fields(line.c_str() + 10);
            const std::vector<std::string> texts = quotedFields(fields, consumed);
            if (texts.size() != 2) continue;
            DrawnVariable variable{texts[0], texts[1]};
            std::istringstream limits(std::string(fields.substr(consumed)));
            std::string min, max;
            limits >> min >> max;
            // A "-" or a missing word means no limit; strtod turns a word it cannot read into 0.
            if (min != "-" && !min.empty()) variable.hasMin = true, variable.min = std::strtod(min.c_str(), nullptr);
            if (max != "-" && !max.empty()) variable.hasMax = true, variable.max = std::strtod(max.c_str(), nullptr);
            surface.variables.push_back(variable);
        } else if (line.starts_with("check-item ")) {
            // The kind is the unquoted word between the 11 characters of `check-item ` and the
            // next space.
            const std::size_t space = line.find(' ', 11);
            if (space == std::string::npos) continue;
            const std::vector<std::string> texts = quotedFields(std::string_view(line).substr(space + 1), consumed);
            if (texts.size() == 1) surface.items.push_back({line.substr(11, space - 11), texts[0]});
        } else if (line.starts_with("check-entry ")) {
            const std::vector<std::string> texts = quotedFields(std::string_view(line).substr(12), consumed);
            if (texts.size() == 2) surface.entries.push_back({texts[0], texts[1]});
        }
    }
    return surface;
}

ChildRunOutcome ChildRunner::runIn(const std::vector<std::string>& lines, bool discover,
                                   std::string* errorOutput) const {
    ChildRunOutcome outcome;
    std::string problem;
    const std::optional<fs::path> folder = newPrivateFolder("velmora-check", problem);
    if (!folder) {
        outcome.problem = problem;
        return outcome;
    }
    const fs::path work = *folder / kWorkFolder;
    const fs::path sequence = *folder / kSequenceFile;
    // A failure of create_directory is kept in `error` and checked only after the sequence is
    // written, so both failures clean up in one place.
    std::error_code error;
    fs::create_directory(work, error);
    {
        std::ofstream file(sequence, std::ios::binary);
        // Discovery writes an empty file too, so the folder holds the same two names in every run.
        for (const std::string& line : lines) file << line << '\n';
        if (!file) problem = "cannot write " + sequence.string();
    }
    if (!problem.empty() || error) {
        outcome.problem = problem.empty() ? "cannot make " + work.string() + ": " + error.message() : problem;
        fs::remove_all(*folder, error);
        return outcome;
    }

    std::vector<std::string> arguments{"check", "--child"};
    if (discover) {
        arguments.push_back("--discover");
    } else {
        arguments.push_back(sequence.string());
    }
    for (const std::string& plugin : plugins_) {
        arguments.push_back("--plugin");
        arguments.push_back(plugin);
    }
    arguments.insert(arguments.end(), {"--workdir", work.string(), "--hang-seconds", fmt::format("{}", hangSeconds_),
                                       "--slow-ms", fmt::format("{}", slowMilliseconds_)});
    // The child's own watchdog tells a hang; this limit is for a child that cannot even do that.
    const auto limit = std::chrono::milliseconds(static_cast<long long>((hangSeconds_ * 3.0 + 120.0) * 1000.0));
    // With the default 10 s hang limit this outer limit is 10 × 3 + 120 = 150 s.
    Platform::ChildRun run;
    run.program = program_;
    run.arguments = arguments;
    run.timeout = limit;
    run.errorOutputLimit = kMostErrorOutput;
    const Platform::ChildOutcome child = Platform::runChild(run);
    // Discovery receives all of standard error, fault lines and discovery lines alike.
    if (errorOutput != nullptr) *errorOutput = child.errorOutput;

    std::vector<Fault> faults;
    if (!child.startProblem.empty()) {
        outcome.problem = child.startProblem;
    } else if (child.timedOut) {
        // A child that timed out is a hang whatever its status; any check-fault lines it wrote are
        // still read below.
        faults.push_back({"hang", "", fmt::format("the run still went on after {:g} s: stopped",
                                                  static_cast<double>(limit.count()) / 1000.0)});
    } else if (!child.exited) {
        faults.push_back({"crash", "", "the process ended by " + child.endedBy});
    } else if (child.status == 2) {
        outcome.problem = "the sequence was refused: " + (linesOf(child.errorOutput).empty()
                                                              ? std::string("no reason given")
                                                              : linesOf(child.errorOutput).front());
    } else if (child.status != 0 && child.status != 3) {
        // 3 is the watchdog's, with its hang line; anything else is the child's own trouble (a plug-in it cannot load).
        outcome.problem = linesOf(child.errorOutput).empty() ? "the run ended with status " + std::to_string(child.status)
                                                             : linesOf(child.errorOutput).front();
        // 13 is the length of "velmora-sim: ".
        if (outcome.problem.starts_with("velmora-sim: ")) outcome.problem.erase(0, 13);
    }
    // Fault lines are read in every case, so an outcome can hold both a problem and a fault;
    // callers look at the problem first.
    for (const std::string& line : linesOf(child.errorOutput)) {
        if (std::optional<Fault> fault = readFault(line)) faults.push_back(*fault);
    }
    // Whatever appeared beside the working folder is a write outside it.
    for (fs::directory_iterator entry(*folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name != kWorkFolder && name != kSequenceFile) {
            faults.push_back({"outside-write", "", "something wrote " + name + " beside its working folder"});
            // One outside-write fault per run is enough, whatever else appeared.
            break;
        }
    }
    fs::remove_all(*folder, error);

    // A crash names what it can: the step it was at is not known, the plug-ins are.
    for (Fault& fault : faults) {
        // Faults with no plug-in named, such as the hang, crash and outside-write built above, get
        // every plug-in's library name joined with ", ".
        if (fault.plugin.empty()) {
            for (const std::string& plugin : plugins_) {
                fault.plugin += (fault.plugin.empty() ? "" : ", ") + libraryNameOf(plugin);
            }
        }
    }
    if (!faults.empty()) {
        // min_element keeps the first of equal ranks, so among faults of one kind, one built in
        // this function wins over the child's own line.
        outcome.fault = *std::min_element(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
            return rank(a.kind) < rank(b.kind);
        });
    }
    return outcome;
}

}  // namespace Velmora::Sim::Check
