/*
 * Stamps each watched path with its presence, size and last-write time. changed() compares each
 * look's stamp with the one seen before, and any difference restarts that file's still-time. A
 * path is reported once its stamp has held for still_ and differs from the one last taken.
 */
#include "sim/live/library_watch.h"

#include <filesystem>

namespace Velmora::Sim {

LibraryWatch::LibraryWatch(std::vector<std::string> paths, std::chrono::nanoseconds still) : still_(still) {
    const Clock::time_point now = Clock::now();
    for (std::string& path : paths) {
        const Stamp stamp = stampOf(path);
        // taken and seen both start as the current stamp, so nothing is reported until the file
        // changes.
        files_.push_back(Watched{std::move(path), stamp, stamp, now});
    }
}

LibraryWatch::Stamp LibraryWatch::stampOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A filesystem error or a non-regular file gives the default Stamp, which is the same as
    // absence.
    if (error || !std::filesystem::is_regular_file(status)) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {};
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return {};
    return Stamp{true, size, static_cast<std::int64_t>(written.time_since_epoch().count())};
}

std::vector<std::string> LibraryWatch::changed(Clock::time_point now) {
    std::vector<std::string> paths;
    for (Watched& file : files_) {
        const Stamp stamp = stampOf(file.path);
        // Each difference restarts the wait, so a file written in several goes is told only after
        // its writing has stopped for still_.
        if (stamp != file.seen) {
            file.seen = stamp;
            file.since = now;
            continue;
        }
        // Gone (a build removes the old file first) is no library to load: it waits for the new one.
        if (stamp == file.taken || !stamp.present || now - file.since < still_) continue;
        file.taken = stamp;
        paths.push_back(file.path);
    }
    return paths;
}

}  // namespace Velmora::Sim
