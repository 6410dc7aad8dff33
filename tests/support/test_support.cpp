/*
 * Gives each test its own temporary folder and a scoped working directory, and reads or writes
 * whole files in binary. Teardown undoes both and ignores any errors.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

TempDir::TempDir() {
    // A new folder of a random name: creating it fails when the name is taken, and the next is tried.
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Up to 100 random names below 10^12 are tried. create_directory returns false when the name
    // already exists, so a taken name moves on to the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("quellix-test-" + std::to_string(random() % 1'000'000'000'000));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions on the folder are added first, so its own permissions cannot stop the
    // removal.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// The old directory is read before switching, so the destructor can return to it.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}
