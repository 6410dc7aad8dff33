#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Sim {

// `live --watch`: tells which plug-in libraries a build has rewritten. A
// file counts as changed once what stands at its path (its size and time of
// last writing, or its absence) differs from what was there when it was last
// taken, and has then stayed the same for `still` (a linker writes a library
// in several goes; a half-written one must not be loaded). A change is told
// once: the file is taken as it stands then, so a library that fails to load
// is tried again at its next change, not at every look.
//
// Looking costs one status of each file; the caller looks every few frames.
class LibraryWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStill{500};

    // The files as they stand now are taken: only what changes afterwards is told.
    explicit LibraryWatch(std::vector<std::string> paths, std::chrono::nanoseconds still = kStill);

    // The paths, in the order given, whose file changed and has been still
    // for `still` at `now`; each is taken as it stands.
    std::vector<std::string> changed(Clock::time_point now);

private:
    // What stands at a path, as far as a rebuild changes it.
    struct Stamp {
        bool present = false;
        std::uintmax_t size = 0;
        std::int64_t written = 0;  // the file's time of last writing, in its clock's ticks
        bool operator==(const Stamp&) const = default;
    };
    struct Watched {
        std::string path;
        Stamp taken;              // as it stood when last taken
        Stamp seen;               // as it stood at the last look
        Clock::time_point since;  // when it was first seen so
    };
    static Stamp stampOf(const std::string& path);

    std::vector<Watched> files_;
    std::chrono::nanoseconds still_;
};

}  // namespace Velmora::Sim
