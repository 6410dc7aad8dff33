/*
 * Copies a scenario's files folder into a target folder, one entry at a time, and stops at the
 * first problem, which it returns as one line. An empty result means it copied all, or there was
 * nothing to copy. Links are followed only when they resolve inside the source tree. Entries that
 * are neither files nor folders are refused, as are links that would make a folder hold itself.
 * TreeCopy carries the canonical root, the entry count and the byte count through the recursion,
 * so the limits hold for the whole tree.
 */
#include "sim/testing/scenario_files_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/platform/file_copy.h"

namespace Velmora::Sim {
namespace {

namespace fs = std::filesystem;

// Far more than a scenario needs; links to folders beside could otherwise
// make a small folder copy without end.
constexpr std::uint64_t kMostData = std::uint64_t{1} << 30;
// Counts every file and folder of the tree, checked as each name is reached.
constexpr std::size_t kMostEntries = 100000;

// Compares whole path components: "/a/b" holds "/a/b/c" but not "/a/bc". Callers pass canonical
// paths.
bool holds(const fs::path& folder, const fs::path& path) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

std::string kindOf(const fs::file_status& status) {
    if (fs::is_fifo(status)) return "is a fifo";
    if (fs::is_socket(status)) return "is a socket";
    if (fs::is_block_file(status) || fs::is_character_file(status)) return "is a device";
    return "is not a regular file";
}

class TreeCopy {
public:
    explicit TreeCopy(const fs::path& files) : files_(files), shownFiles_(shownName(files.string())) {}

    std::string run(const fs::path& folder) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(files_, error);
        // A missing source folder copies nothing and is not a problem.
        if (!fs::exists(status)) return {};
        if (fs::is_symlink(status)) return shownFiles_ + " is a link: a scenario's files are a folder of its own";
        if (!fs::is_directory(status)) return shownFiles_ + " is not a folder";
        // The canonical root is what link targets are checked against, and it starts the chain of
        // open folders.
        real_ = fs::canonical(files_, error);
        if (error) return shownFiles_ + " cannot be read: " + error.message();
        std::vector<fs::path> open{real_};
        return copyFolder(real_, shownFiles_, folder, open);
    }

private:
    // `open`: the folders being copied, from the top down to `from`.
    std::string copyFolder(const fs::path& from, const std::string& shown, const fs::path& to,
                           std::vector<fs::path>& open) {
        std::error_code error;
        std::vector<fs::path> names;
        fs::directory_iterator entry(from, error);
        // Stepping with an error code lets an unreadable folder end in a message rather than an
        // exception.
        for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
            names.push_back(entry->path().filename());
        }
        if (error) return shown + " cannot be read: " + error.message();
        // Sorted, so the copy order, the first problem reported and the entry that passes the
        // limit do not depend on the folder's own order.
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            const std::string shownEntry = shown + "/" + shownName(name.string());
            if (++entries_ > kMostEntries) {
                return shownFiles_ + " holds more than " + std::to_string(kMostEntries) + " files and folders";
            }
            fs::path real = from / name;
            fs::file_status status = fs::symlink_status(real, error);
            // A link is resolved fully, and the status of its target decides what is copied.
            if (fs::is_symlink(status)) {
                real = fs::canonical(real, error);
                if (error) return shownEntry + " is a link to nothing";
                if (!holds(real_, real)) return shownEntry + " is a link to outside " + shownFiles_ + ": refused";
                status = fs::symlink_status(real, error);
            }
            if (error) return shownEntry + " cannot be read: " + error.message();
            const fs::path copy = to / name;
            if (fs::is_directory(status)) {
                // `open` holds the canonical folders from the root down. A link back to one of
                // them would copy without end.
                if (std::find(open.begin(), open.end(), real) != open.end()) {
                    return shownEntry + " is a link to a folder that holds it: refused";
                }
                fs::create_directory(copy, error);
                if (error) return shownEntry + " cannot be copied: " + error.message();
                // Pushed and popped around the call, so `open` holds only the current chain. A
                // link to a sibling folder copies it again, and that copy counts against the
                // limits.
                open.push_back(real);
                std::string problem = copyFolder(real, shownEntry, copy, open);
                open.pop_back();
                if (!problem.empty()) return problem;
                continue;
            }
            if (!fs::is_regular_file(status)) return shownEntry + " " + kindOf(status) + ": only files and folders are copied";
            // Each file gets the same 1 GiB limit and the tree-wide byte count `data_`.
            const std::string problem = Platform::copyRegularFile(real.string(), copy.string(), kMostData, data_);
            if (!problem.empty()) return shownEntry + " " + problem;
        }
        return {};
    }

    fs::path files_;
    std::string shownFiles_;
    fs::path real_;
    std::size_t entries_ = 0;
    std::uint64_t data_ = 0;
};

}  // namespace

// Filesystem calls made without an error code may throw. Their exception becomes this one message.
std::string copyScenarioFiles(const fs::path& files, const fs::path& folder) {
    try {
        return TreeCopy(files).run(folder);
    } catch (const std::exception& error) {
        return shownName(files.string()) + " cannot be copied: " + error.what();
    }
}

// Newline, carriage return and tab become backslash letters, and other control bytes and DEL
// become \xNN (byte 0x1b gives "\x1b"), so a name stays on one line. Bytes from 0x80 up pass as
// they are.
std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Four characters and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace Velmora::Sim
