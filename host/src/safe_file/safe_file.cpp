// The safe-file library's part that is the same on every system.
#include "velmora/safe_file.h"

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

}  // namespace Velmora::SafeFile
