#pragma once

// Plays scenarios through velmora-sim's own entry point with the built
// QuellixTrends.so, in a temporary folder.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

inline const std::string kTrendsFile = "QuellixTrends.csv";
inline const std::string kTrendsHeader =
    "ended_utc,mode,result,duration_s,boost_used,bpm,collected,overfill,empty_pct,full_pct,avg_boost,big_pads,"
    "small_pads\n";

struct TrendsPlay {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<std::string> csv;  // QuellixTrends.csv afterwards, when there is one

    // The console lines Quellix Trends wrote, without the player's "[console] ".
    std::vector<std::string> console() const {
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind("[console] ", 0) == 0) lines.push_back(line.substr(10));
        }
        return lines;
    }
};

// `existingCsv`, when given, is the trends file found in the folder beforehand.
inline TrendsPlay playTrends(const TempDir& dir, const std::string& scenario,
                             const std::optional<std::string>& existingCsv = std::nullopt) {
    const std::string scenarioPath = dir.file("trends.scenario");
    writeFileBytes(scenarioPath, scenario);
    const std::string csvPath = dir.file(kTrendsFile);
    if (existingCsv) writeFileBytes(csvPath, *existingCsv);

    TrendsPlay outcome;
    outcome.status = runSim({"play", scenarioPath, "--plugin", builtTrendsPluginPath(), "--workdir", dir.path().string()},
                            outcome.out, outcome.err);
    if (std::filesystem::is_regular_file(csvPath)) outcome.csv = readFileBytes(csvPath);
    return outcome;
}
