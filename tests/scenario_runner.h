#pragma once

// Plays a scenario through velmora-sim's own entry point, in a temporary folder,
// with the built Quellix.so.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cli.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

struct PlayOutcome {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<std::string> stats;  // QuellixStats.txt afterwards, when there is one
};

inline std::string quellixPluginPath() {
    return builtPluginPath();
}

// Console lines as the player prints them.
inline std::string consoleTranscript(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[console] " + line + "\n";
    return text;
}

inline int runSim(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::vector<const char*> argv{"velmora-sim"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int status = Velmora::Sim::run(static_cast<int>(argv.size()), argv.data(), outStream, errStream);
    out = outStream.str();
    err = errStream.str();
    return status;
}

// `existingStats`, when given, is the statistics file found in the folder beforehand.
inline PlayOutcome playScenario(const TempDir& dir, const std::string& scenario,
                                const std::optional<std::string>& existingStats = std::nullopt) {
    const std::string scenarioPath = dir.file("test.scenario");
    writeFileBytes(scenarioPath, scenario);
    const std::string statsPath = dir.file("QuellixStats.txt");
    if (existingStats) writeFileBytes(statsPath, *existingStats);

    PlayOutcome outcome;
    outcome.status = runSim({"play", scenarioPath, "--plugin", quellixPluginPath(), "--workdir", dir.path().string()},
                            outcome.out, outcome.err);
    if (std::filesystem::exists(statsPath)) outcome.stats = readFileBytes(statsPath);
    return outcome;
}
