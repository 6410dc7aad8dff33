#include "sim/scenario/expectations.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "sim/scenario/quoted_text.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim::Scenario {
namespace {

// A line of a file is matched by its first MiB: memory stays flat for any file.
constexpr std::size_t kLongestLine = 1u << 20;
// A text quoted in a message is cut after this many bytes.
constexpr std::size_t kLongestShown = 200;
constexpr std::size_t kChunk = 1u << 16;
// A file is read this far and no further: one that never ends (a link to
// /proc/self/pagemap) fails its expectation rather than hold the play.
constexpr std::size_t kMostFileBytes = 64u << 20;

std::string failure(const Expect& expect, const std::string& got) {
    return "expected " + expect.expected + ", got " + got;
}

// The text quoted, cut (between UTF-8 characters) when it is long.
std::string shown(std::string_view text) {
    if (text.size() <= kLongestShown) return quotedText(text);
    std::size_t end = kLongestShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return quotedText(text.substr(0, end)) + "...";
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

std::size_t commonSuffix(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return n;
}

// How well a text agrees with a pattern it does not match: its start with
// the pattern's start, its end with the pattern's end.
std::size_t closeness(const TextPattern& pattern, std::string_view text) {
    return commonPrefix(pattern.pieces.front(), text) + commonSuffix(pattern.pieces.back(), text);
}

// The text nearest to a pattern among those offered one by one; the first of equals.
class Nearest {
public:
    explicit Nearest(const TextPattern& pattern) : pattern_(pattern) {}
    void offer(std::string_view text) {
        ++count_;
        const std::size_t score = closeness(pattern_, text);
        if (count_ > 1 && score <= score_) return;
        score_ = score;
        text_ = text.substr(0, kLongestShown + 1);  // enough for shown() to tell it was cut
    }
    std::size_t count() const { return count_; }
    // `"TEXT", the nearest of N NAMES`, or `"TEXT", the only NAME`.
    std::string describe(const CandidateNames& names) const {
        const std::string text = shown(text_);
        if (count_ == 1) return text + ", the only " + names.one;
        return text + ", the nearest of " + std::to_string(count_) + " " + names.many;
    }

private:
    const TextPattern& pattern_;
    std::size_t count_ = 0;
    std::size_t score_ = 0;
    std::string text_;
};

std::string tooLong() {
    return "a file longer than " + std::to_string(kMostFileBytes >> 20) + " MiB, read no further";
}

// What stood at a name that could not be read, as a failure says what it got.
std::string readProblem(const SafeFile::Result& result) {
    switch (result.problem) {
        case SafeFile::Problem::Directory: return "a directory";
        case SafeFile::Problem::Fifo: return "a fifo";
        case SafeFile::Problem::Socket: return "a socket";
        case SafeFile::Problem::Device: return "a device";
        case SafeFile::Problem::NotRegular: return "something that is not a regular file";
        default: return "a file that cannot be read: " + SafeFile::describe(result);
    }
}

// A file's bytes, a chunk at a time, taken as far as they have been compared.
class ChunkReader {
public:
    ChunkReader() : buffer_(kChunk) {}
    SafeFile::Result open(const std::string& path) { return reader_.open(path); }
    // The bytes not yet taken; empty at the end (or on an error: error()).
    std::string_view available() {
        if (at_ == count_ && !ended_) {
            // Whole chunks (some files take no other reads): the last may go past the limit.
            const SafeFile::Result read = reader_.read(buffer_.data(), buffer_.size(), count_);
            at_ = 0;
            total_ += count_;
            if (!read.ok()) error_ = read;
            tooLong_ = total_ > kMostFileBytes;
            if (!read.ok() || count_ == 0 || tooLong_) {
                ended_ = true;
                count_ = 0;
            }
        }
        return {buffer_.data() + at_, count_ - at_};
    }
    void take(std::size_t n) { at_ += n; }
    const SafeFile::Result& error() const { return error_; }
    // It ended at kMostFileBytes, with more to come.
    bool tooLong() const { return tooLong_; }

private:
    SafeFile::Reader reader_;
    std::vector<char> buffer_;
    std::size_t total_ = 0;
    bool tooLong_ = false;
    std::size_t at_ = 0;
    std::size_t count_ = 0;
    bool ended_ = false;
    SafeFile::Result error_;
};

// A file's lines, one at a time, streamed; the line feed is not part of a
// line, nor a carriage return before it (unless `keepEndings`).
class LineReader {
public:
    explicit LineReader(bool keepEndings = false) : keepEndings_(keepEndings) {}

    SafeFile::Result open(const std::string& path) { return chunks_.open(path); }

    // The next line, cut at kLongestLine; false at the end, or when reading
    // failed (error()).
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        std::size_t length = 0;  // of the whole line, however much of it is kept
        for (;;) {
            const std::string_view bytes = chunks_.available();
            if (bytes.empty()) return any;
            any = true;
            const std::size_t feed = bytes.find('\n');
            const std::size_t part = feed == std::string_view::npos ? bytes.size() : feed;
            if (line.size() < kLongestLine) line.append(bytes.substr(0, std::min(part, kLongestLine - line.size())));
            length += part;
            if (feed == std::string_view::npos) {
                chunks_.take(part);
                continue;
            }
            chunks_.take(part + 1);
            if (keepEndings_) {
                if (line.size() < kLongestLine) line += '\n';
            } else if (length <= kLongestLine && line.ends_with('\r')) {
                line.pop_back();  // the whole line was kept, so this is the one before the feed
            }
            return true;
        }
    }

    const SafeFile::Result& error() const { return chunks_.error(); }
    bool tooLong() const { return chunks_.tooLong(); }

private:
    bool keepEndings_;
    ChunkReader chunks_;
};

std::string expectFileLine(const Expect& expect) {
    LineReader lines;
    if (const SafeFile::Result opened = lines.open(expect.subject); !opened.ok()) {
        return failure(expect, opened.missing() ? "no file " + expect.subject : readProblem(opened));
    }
    Nearest nearest(expect.text);
    std::string line;
    while (lines.next(line)) {
        if (lines.tooLong()) break;  // the line was cut at the limit: no whole line to match
        if (expect.text.matches(line)) return {};
        nearest.offer(line);
    }
    if (!lines.error().ok()) return failure(expect, readProblem(lines.error()));
    if (lines.tooLong()) return failure(expect, tooLong());
    if (nearest.count() == 0) return failure(expect, "an empty file");
    return failure(expect, nearest.describe({"line", "lines"}));
}

// Line `number` (1-based) of the file with its line feed, or nothing past its end.
std::optional<std::string> lineOf(const std::string& path, std::size_t number) {
    LineReader lines(true);
    if (!lines.open(path).ok()) return std::nullopt;
    std::string line;
    for (std::size_t n = 1; lines.next(line); ++n) {
        if (n == number) return line;
    }
    return std::nullopt;
}

std::string expectSameFile(const Expect& expect) {
    ChunkReader actual;
    ChunkReader wanted;
    if (const SafeFile::Result opened = wanted.open(expect.path); !opened.ok()) {
        return "expected " + expect.expected + ", but cannot read " + expect.path + ": " + SafeFile::describe(opened);
    }
    if (const SafeFile::Result opened = actual.open(expect.subject); !opened.ok()) {
        return failure(expect, opened.missing() ? "no file " + expect.subject : readProblem(opened));
    }
    // Both read in step, up to their first difference.
    std::size_t line = 1;
    for (;;) {
        const std::string_view a = actual.available();
        const std::string_view b = wanted.available();
        if (!actual.error().ok()) return failure(expect, readProblem(actual.error()));
        if (!wanted.error().ok()) {
            return "expected " + expect.expected + ", but cannot read " + expect.path + ": " +
                   SafeFile::describe(wanted.error());
        }
        if (actual.tooLong()) return failure(expect, tooLong());
        if (wanted.tooLong()) return "expected " + expect.expected + ", but " + expect.path + " is " + tooLong();
        if (a.empty() && b.empty()) return {};
        const std::size_t same = commonPrefix(a, b);
        line += static_cast<std::size_t>(std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(same), '\n'));
        if (same < std::min(a.size(), b.size()) || a.empty() || b.empty()) break;
        actual.take(same);
        wanted.take(same);
    }
    const std::optional<std::string> got = lineOf(expect.subject, line);
    const std::optional<std::string> had = lineOf(expect.path, line);
    const std::string where = "line " + std::to_string(line);
    return failure(expect, (got ? shown(*got) + " at " + where : "the end of the file before " + where) + " where " +
                               expect.pathAsWritten + " has " + (had ? shown(*had) : "its end"));
}

std::string expectNoFile(const Expect& expect) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(expect.subject, error);
    if (!std::filesystem::exists(status)) return {};
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(expect.subject, error);
        return failure(expect, error ? std::string("a file") : "a file of " + std::to_string(size) + " bytes");
    }
    if (std::filesystem::is_directory(status)) return failure(expect, "a directory");
    if (std::filesystem::is_symlink(status)) return failure(expect, "a symbolic link");
    return failure(expect, "something that is not a regular file");
}

}  // namespace

std::string expectAmong(const Expect& expect, const std::vector<std::string_view>& candidates,
                        const CandidateNames& names, std::string_view none, std::size_t* found) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (expect.text.matches(candidates[i])) {
            if (found != nullptr) *found = i;
            return {};
        }
    }
    if (candidates.empty()) return failure(expect, std::string(none));
    // Only a failure looks for the nearest: a check that holds costs its matches alone.
    Nearest nearest(expect.text);
    for (const std::string_view candidate : candidates) nearest.offer(candidate);
    return failure(expect, nearest.describe(names));
}

std::string expectNoneAmong(const Expect& expect, const std::vector<std::string_view>& candidates) {
    for (const std::string_view candidate : candidates) {
        if (expect.text.matches(candidate)) return failure(expect, shown(candidate));
    }
    return {};
}

std::string expectVariable(const Expect& expect, const Host::CvarEntry* variable) {
    if (expect.kind == Expect::Kind::Missing) return variable == nullptr ? std::string() : failure(expect, shown(variable->text));
    if (variable == nullptr) return failure(expect, "no variable " + expect.subject);
    return expect.text.matches(variable->text) ? std::string() : failure(expect, shown(variable->text));
}

std::string expectFile(const Expect& expect) {
    switch (expect.kind) {
        case Expect::Kind::SameFile: return expectSameFile(expect);
        case Expect::Kind::NoFile: return expectNoFile(expect);
        default: return expectFileLine(expect);
    }
}

}  // namespace Velmora::Sim::Scenario
