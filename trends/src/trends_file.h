#pragma once

// QuellixTrends.csv in the working folder: read once at load, saved whole at
// every match end through a unique temporary and a rename, so that the file is
// always the old one or the new one, never a torn one.

#include <cstddef>
#include <string>

#include "trend_history.h"
#include "velmora/safe_file.h"

namespace Trends {

inline constexpr const char* kTrendsFileName = "QuellixTrends.csv";

using FileOutcome = Velmora::SafeFile::Result;

struct LoadOutcome {
    FileOutcome file;
    std::size_t malformed = 0;  // rows skipped
};

// Streams the file into `history` (which keeps the newest rows), skipping a
// first line that is the header, blank lines and malformed rows. Only a
// regular file is read; nothing at the name can block the caller.
LoadOutcome loadTrendsFile(const std::string& path, TrendHistory& history);

// Writes the header and every row, oldest first. `scratch` holds the text and
// keeps its capacity for the next save.
FileOutcome saveTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch);

// Keeps the file now at `path` as `keptPath` (replacing an older one there),
// for a file that was not read whole before it is saved over.
FileOutcome keepTrendsFileAside(const std::string& path, const std::string& keptPath);

}  // namespace Trends
