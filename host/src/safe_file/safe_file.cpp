// The safe-file library's part that is the same on every system.
#include "velmora/safe_file.h"

#include <utility>

#include "safe_file_system.h"

namespace Velmora::SafeFile {

std::string describe(const Result& result) noexcept {
    try {
        switch (result.problem) {
            case Problem::None: return {};
            case Problem::Missing: return "there is no such file";
            case Problem::Directory: return "it is a directory, not a regular file";
            case Problem::Fifo: return "it is a fifo, not a regular file";
            case Problem::Socket: return "it is a socket, not a regular file";
            case Problem::Device: return "it is a device, not a regular file";
            case Problem::NotRegular: return "it is not a regular file";
            case Problem::Denied: return "permission denied";
            case Problem::ReadOnly: return "the file system is read-only";
            case Problem::NoSpace: return "no space left on the device";
            case Problem::TooLarge: return "the file is too large";
            case Problem::Other: break;
        }
        std::string text = systemErrorText(result.systemError);
        // Lower case after the caller's colon, as the texts above.
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        }
        return text;
    } catch (...) {
        return {};
    }
}

Keeping keepBeforeReplacing(const std::string& path, const std::string& keptPath, std::uint64_t largestCopy) noexcept {
    Keeping keeping;
    const Result standing = lookAt(path);
    if (standing.missing() || standing.notRegular()) {
        // Nothing there holds games that a save could lose.
        keeping.mayReplace = true;
        return keeping;
    }
    const Result kept = standing.ok() ? keepOldVersion(path, keptPath, largestCopy) : standing;
    if (kept.ok()) {
        keeping.kept = true;
        keeping.mayReplace = true;
    } else if (kept.missing() && lookAt(path).missing()) {
        keeping.mayReplace = true;  // gone since it was looked at
    } else {
        keeping.why = kept;
    }
    return keeping;
}

// The reader's ownership of its handle; opening, reading and closing are each system's.
Reader::~Reader() {
    close();
}

Reader::Reader(Reader&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

Reader& Reader::operator=(Reader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

// A turn moves with its handle; letting go of it (release) is each system's.
Turn::~Turn() {
    release();
}

Turn::Turn(Turn&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

Turn& Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

}  // namespace Velmora::SafeFile
