#include "trends_file.h"

#include <array>
#include <string_view>

#include "trends_csv.h"
#include "velmora/safe_file.h"

namespace Trends {
namespace {

namespace SafeFile = Velmora::SafeFile;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kChunkBytes = 16 * 1024;
// Room for one row: the file's rows are about a hundred characters.
constexpr std::size_t kRowBytes = 128;

}  // namespace

LoadOutcome loadTrendsFile(const std::string& path, TrendHistory& history) {
    LoadOutcome outcome;
    SafeFile::Reader reader;
    if (const SafeFile::Result opened = reader.open(path); !opened.ok()) {
        outcome.file = opened;
        return outcome;
    }
    CsvScanner scanner;
    bool firstRecord = true;
    const auto onRecord = [&](const CsvRecord& record) {
        if (record.blank) return;
        const bool first = firstRecord;
        firstRecord = false;
        if (first && record.isHeader()) return;
        if (const auto row = rowFromRecord(record)) {
            history.addStored(*row);
        } else {
            ++outcome.malformed;
        }
    };
    std::array<char, kChunkBytes> chunk;
    bool atStart = true;
    for (;;) {
        std::size_t count = 0;
        if (const SafeFile::Result read = reader.read(chunk.data(), chunk.size(), count); !read.ok()) {
            outcome.file = read;
            break;
        }
        if (count == 0) break;
        std::string_view bytes(chunk.data(), count);
        if (atStart && bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
        atStart = false;
        scanner.feed(bytes, onRecord);
    }
    scanner.finish(onRecord);
    return outcome;
}

FileOutcome saveTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch) {
    scratch.clear();
    scratch.reserve((history.size() + 1) * kRowBytes);
    appendHeader(scratch);
    for (const GameRow& row : history.rows()) appendRow(scratch, row);
    return SafeFile::replace(path, scratch);
}

FileOutcome keepTrendsFileAside(const std::string& path, const std::string& keptPath) {
    return SafeFile::keepOldVersion(path, keptPath);
}

}  // namespace Trends
