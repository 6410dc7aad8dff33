/*
 * Takes the F12 picture: nextPictureName probes velmora-001.png upward with lstat for the first
 * free name, then takeLivePicture has the screen write its last frame there and reports the name
 * on `out` or the reason on `err`.
 */
#include "sim/live/live_picture.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "sim/render/screen.h"

namespace Velmora::Sim {
namespace {

// The next velmora-NNN.png that nothing stands at (a link counts), in the working folder.
std::optional<std::string> nextPictureName() {
    for (int n = 1; n <= 999; ++n) {
        const std::string name = fmt::format("velmora-{:03}.png", n);
        struct stat status {};
        // lstat does not follow links, so a dangling link still holds its number; any failure of
        // lstat leaves the name free.
        if (::lstat(name.c_str(), &status) != 0) return name;
    }
    return std::nullopt;
}

}  // namespace

void takeLivePicture(const Screen& screen, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> name = nextPictureName();
    if (!name) {
        err << "velmora-sim: no picture taken: velmora-001.png to velmora-999.png are all there\n";
        return;
    }
    // An empty string means written; anything else is the reason.
    if (const std::string error = screen.writeLastPictureWithPointer(*name); !error.empty()) {
        err << "velmora-sim: cannot write the picture " << *name << ": " << error << '\n';
        return;
    }
    out << "[picture] " << *name << std::endl;
}

}  // namespace Velmora::Sim
