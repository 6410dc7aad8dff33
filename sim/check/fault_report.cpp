/*
 * Writes a confirmed fault as a scenario file whose first line is a comment naming its kind,
 * summary and seed, and reads that kind back from such a line for `check --replay`.
 */
#include "sim/check/fault_report.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "velmora/safe_file.h"

namespace Velmora::Sim::Check {

std::string faultComment(const Fault& fault, std::uint64_t seed) {
    // One line whatever the summary holds.
    std::string summary = fault.summary;
    // A line break in the summary would end the comment and leave the rest to be read as a
    // scenario line.
    std::replace_if(summary.begin(), summary.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return fmt::format("# velmora-sim check: {}: {} (seed {})", fault.kind, summary, seed);
}

std::optional<std::string> kindOfComment(const std::string& firstLine) {
    constexpr std::string_view kStart = "# velmora-sim check: ";
    if (!firstLine.starts_with(kStart)) return std::nullopt;
    // The kind ends at the first colon after the prefix; a word that is not one of faultKinds()
    // gives nothing.
    const std::size_t end = firstLine.find(':', kStart.size());
    if (end == std::string::npos) return std::nullopt;
    const std::string kind = firstLine.substr(kStart.size(), end - kStart.size());
    const auto& kinds = faultKinds();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
    return kind;
}

std::string writeFaultScenario(const std::string& folder, const Fault& fault, std::uint64_t seed,
                               const std::vector<std::string>& lines, std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "cannot make " + folder + ": " + error.message();
        return {};
    }
    std::string contents = faultComment(fault, seed) + '\n';
    for (const std::string& line : lines) contents += line + '\n';
    // Numbers are tried from 1 upwards: `created` tells whether the name was free, and any other
    // failure stops the search at once.
    for (int number = 1; number < 100000; ++number) {
        const std::string path = (std::filesystem::path(folder) / fmt::format("{}-{}.scenario", fault.kind, number)).string();
        bool created = false;
        const SafeFile::Result result = SafeFile::createNew(path, contents, created);
        if (!result.ok()) {
            problem = "cannot write " + path + ": " + SafeFile::describe(result);
            return {};
        }
        if (created) return path;
    }
    problem = "no free name in " + folder;
    return {};
}

}  // namespace Velmora::Sim::Check
