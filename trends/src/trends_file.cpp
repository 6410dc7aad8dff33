#include "trends_file.h"

#include <array>
#include <string_view>

#include "velmora/safe_file.h"

namespace Trends {
namespace {

namespace SafeFile = Velmora::SafeFile;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kChunkBytes = 16 * 1024;
// Room for one row: the file's rows are about a hundred characters.
constexpr std::size_t kRowBytes = 128;

}  // namespace

void TrendsTextReader::feed(std::string_view bytes) {
    const auto onRecord = [this](const CsvRecord& record) { take(record); };
    // A byte order mark, even one split between chunks, is passed over; the
    // start of one that turns out to be none is read as the text it is.
    while (markSeen_ < kByteOrderMark.size() && !bytes.empty()) {
        if (bytes.front() != kByteOrderMark[markSeen_]) {
            scanner_.feed(kByteOrderMark.substr(0, markSeen_), onRecord);
            markSeen_ = kByteOrderMark.size();
            break;
        }
        ++markSeen_;
        bytes.remove_prefix(1);
    }
    scanner_.feed(bytes, onRecord);
}

void TrendsTextReader::finish() {
    if (markSeen_ < kByteOrderMark.size()) {
        scanner_.feed(kByteOrderMark.substr(0, markSeen_), [this](const CsvRecord& record) { take(record); });
    }
    // A last line without its line feed: a whole row (or the header) as an
    // editor leaves it counts; the bytes of one cut short by a crash are no
    // row, and no fault of the file's to report.
    if (scanner_.pending()) {
        bool whole = false;
        scanner_.feed("\n", [&](const CsvRecord& record) {
            whole = rowFromRecord(record).has_value() || (firstRecord_ && record.isHeader());
            if (whole) take(record);
        });
        outcome_.lastLineCut = !whole;
    }
    scanner_.reset();
}

void TrendsTextReader::take(const CsvRecord& record) {
    if (record.blank) return;
    const bool first = firstRecord_;
    firstRecord_ = false;
    if (first && record.isHeader()) return;
    ++outcome_.rows;
    if (const auto row = rowFromRecord(record)) {
        history_.addStored(*row);
    } else {
        ++outcome_.malformed;
    }
}

LoadOutcome loadTrendsFile(const std::string& path, TrendHistory& history) {
    LoadOutcome outcome;
    SafeFile::Reader reader;
    if (const SafeFile::Result opened = reader.open(path); !opened.ok()) {
        outcome.file = opened;
        return outcome;
    }
    TrendsTextReader text(history, outcome);
    std::array<char, kChunkBytes> chunk;
    for (std::size_t total = 0;;) {
        std::size_t count = 0;
        if (const SafeFile::Result read = reader.read(chunk.data(), chunk.size(), count); !read.ok()) {
            outcome.file = read;
            break;
        }
        if (count == 0) break;
        if (count > kLargestTrendsFile - total) {
            outcome.file = SafeFile::Result{SafeFile::Problem::TooLarge};
            break;
        }
        total += count;
        text.feed(std::string_view(chunk.data(), count));
    }
    text.finish();
    return outcome;
}

void appendTrendsText(std::string& out, const TrendHistory& history) {
    appendHeader(out);
    for (const GameRow& row : history.rows()) appendRow(out, row);
}

FileOutcome saveTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch) {
    scratch.clear();
    scratch.reserve((history.size() + 1) * kRowBytes);
    appendTrendsText(scratch, history);
    return SafeFile::replace(path, scratch);
}

FileOutcome createTrendsFile(const std::string& path, const TrendHistory& history, std::string& scratch,
                             bool& created) {
    scratch.clear();
    scratch.reserve((history.size() + 1) * kRowBytes);
    appendTrendsText(scratch, history);
    return SafeFile::createNew(path, scratch, created);
}

FileOutcome appendTrendsRows(const std::string& path, const TrendHistory& history, std::size_t count,
                             std::string& scratch) {
    scratch.clear();
    const auto& rows = history.rows();
    for (auto row = rows.end() - static_cast<std::ptrdiff_t>(count); row != rows.end(); ++row) appendRow(scratch, *row);
    return SafeFile::appendLine(path, scratch);
}

}  // namespace Trends
