#pragma once

// QuellixTrends.csv in the working folder: read once at load. A match end
// appends its row, one write of the whole line then fsync, so that a match end
// costs the same at 10 rows or 10,000. The whole file is saved again (through
// a unique temporary and a rename: the old file or the new one, never a torn
// one) only when it is first made, when it has grown well past the rows it
// keeps, after a load found a last line cut short, and after a load that did
// not read it whole (once it is kept aside).

#include <cstddef>
#include <string>
#include <string_view>

#include "trend_history.h"
#include "trends_csv.h"
#include "velmora/safe_file.h"

namespace Trends {

inline constexpr const char* kTrendsFileName = "QuellixTrends.csv";

using FileOutcome = Velmora::SafeFile::Result;

// What is read of a larger file: 10,000 rows take about a megabyte; this much
// holds any file that compaction keeps, and stops one that never ends (a link
// to /proc/self/pagemap).
inline constexpr std::size_t kLargestTrendsFile = 64u << 20;

struct LoadOutcome {
    FileOutcome file;           // TooLarge: the file goes on past kLargestTrendsFile; what came before counts
    std::size_t malformed = 0;  // rows skipped
    std::size_t rows = 0;       // lines that hold a row, kept or skipped (the header and blank lines are not)
    bool lastLineCut = false;   // the file ended inside a line that is no whole row, as a crash during an append leaves it
};

// The file's bytes, as they come in chunks of any size, into `history` (which
// keeps the newest rows): a first line that is the header, blank lines and a
// byte order mark are passed over, malformed rows are skipped and counted.
// A last line without its line feed that holds a whole row is a row, as an
// editor or a spreadsheet writes it; one that does not was cut short by a
// crash: it is dropped, not counted.
class TrendsTextReader {
public:
    explicit TrendsTextReader(TrendHistory& history, LoadOutcome& outcome) : history_(history), outcome_(outcome) {}

    void feed(std::string_view bytes);
    void finish();

private:
    void take(const CsvRecord& record);

    TrendHistory& history_;
    LoadOutcome& outcome_;
    CsvScanner scanner_;
    std::size_t markSeen_ = 0;  // bytes of the byte order mark seen at the start; 3 once past it
    bool firstRecord_ = true;
};

// Streams the file into `history`, its first kLargestTrendsFile bytes at
// most. Only a regular file is read; nothing at the name can block the caller.
LoadOutcome loadTrendsFile(const std::string& path, TrendHistory& history);

// The whole file: the header and every row, oldest first, appended to `out`.
void appendTrendsText(std::string& out, const TrendHistory& history);

// Saves the whole file through the safe save. `scratch` holds the text and
// keeps its capacity for the next save.
FileOutcome saveTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch);

// Makes the file, the header and every row, when there is none: another game
// may make it at the same moment. `created` false when one stood there already.
FileOutcome createTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch,
                             bool& created);

// Appends the newest `count` rows of `history` to the file, in one write.
// Missing when there is no file yet (saveTrendsFile makes it).
FileOutcome appendTrendsRows(const std::string& path, const TrendHistory& history, std::size_t count,
                             std::string& scratch);

}  // namespace Trends
