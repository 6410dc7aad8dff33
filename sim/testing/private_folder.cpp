/*
 * Makes a new folder under the system's temporary folder, named after the prefix plus 16 random
 * hex digits, and limits it to its owner.
 */
#include "sim/testing/private_folder.h"

#include <random>

#include <fmt/format.h>

namespace Velmora::Sim {

namespace fs = std::filesystem;

std::optional<fs::path> newPrivateFolder(std::string_view prefix, std::string& problem) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        problem = "no temporary folder: " + error.message();
        return std::nullopt;
    }
    std::random_device seed;
    // Two 32-bit draws of the device seed the 64-bit engine, so the names differ between runs.
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / fmt::format("{}-{:016x}", prefix, random());
        // An existing name returns false with no error and the loop tries another. A real error
        // ends the loop, and its message goes into the problem.
        if (fs::create_directory(folder, error)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
            return folder;
        }
        if (error) break;
    }
    problem = "cannot make a temporary folder in " + base.string() + (error ? ": " + error.message() : "");
    return std::nullopt;
}

}  // namespace Velmora::Sim
