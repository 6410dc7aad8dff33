/*
 * Wraps POSIX calls for reading a file and replacing it whole, returning errno values in a Result
 * instead of throwing. Reader::open accepts only a regular file and keeps its descriptor until
 * close or destruction; read retries on EINTR and gives a count of 0 at end of file. replace
 * writes the contents to a temporary file beside the path, fsyncs it and renames it over the path,
 * so the path names either the old file or the complete new one. On failure it removes the
 * temporary.
 */
#include "safe_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace Trends::SafeIo {
namespace {

Result failure(int error) {
    return Result{error};
}

}  // namespace

Reader::~Reader() {
    close();
}

void Reader::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result Reader::open(const std::string& path) noexcept {
    close();
    // O_NONBLOCK keeps open from waiting on a FIFO or device before fstat rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory reports EISDIR; any other non-regular file reports kNotRegularFile, so
        // Result::notRegular covers both.
        return failure(S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile);
    }
    fd_ = fd;
    return {};
}

Result Reader::read(char* buffer, std::size_t capacity, std::size_t& count) noexcept {
    count = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return {};
        }
        if (errno != EINTR) return failure(errno);
    }
}

Result replace(const std::string& path, std::string_view contents) noexcept {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    try {
        // The process id and a per-call counter give each temporary its own name; O_EXCL below
        // fails rather than reuse a file that already exists.
        temporary = path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    } catch (...) {
        return failure(ENOMEM);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return failure(S_ISDIR(existing.st_mode) ? EISDIR : kNotRegularFile);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failure(errno);
    int error = 0;
    // The replacement keeps the existing file's permission bits.
    if (exists) ::fchmod(fd, existing.st_mode & 07777);
    while (!contents.empty() && error == 0) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // The rename happens only after every write, the fsync and the close have succeeded.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return failure(error);
}

}  // namespace Trends::SafeIo
