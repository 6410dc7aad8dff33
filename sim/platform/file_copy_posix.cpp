// The POSIX side of file_copy.h: O_NOFOLLOW | O_NONBLOCK, then only the
// file's data, found with SEEK_DATA and SEEK_HOLE (a system without them
// copies every byte), with the copy's size set at the end so that its holes stay.
#include "sim/platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace Velmora::Sim::Platform {
namespace {

// Closes its descriptor when it leaves scope, so each early return below releases both files. It
// cannot be copied, so no descriptor is closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "is a fifo";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISDIR(mode)) return "is a folder";
    return "is not a regular file";
}

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string copyRegularFile(const std::string& from, const std::string& to, std::uint64_t mostDataBytes,
                            std::uint64_t& dataBytes) {
    // O_NOFOLLOW fails with ELOOP when the name itself is a symbolic link, which is reported as a
    // link. O_NONBLOCK keeps the open of a fifo from waiting for a writer.
    const Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) return errno == ELOOP ? "is a link" : failed("cannot be read");
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) return failed("cannot be read");
    // The kind is taken from the descriptor already open, so it describes the very file that would
    // be read.
    if (!S_ISREG(status.st_mode)) return kindOf(status.st_mode);
    const Descriptor copy(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 0700));
    if (copy.get() < 0) return failed("cannot be copied");

    const off_t size = status.st_size;
    std::vector<char> buffer(1u << 16);
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(source.get(), at, SEEK_DATA);
        // ENXIO means there is no data from `at` to the end. The remaining length is left as a
        // hole for ftruncate to make.
        if (data < 0 && errno == ENXIO) break;  // only a hole from here on
        off_t hole = data < 0 ? size : ::lseek(source.get(), data, SEEK_HOLE);
        // When lseek fails for any other reason, the whole rest of the file is copied as one run
        // of data.
        if (data < 0) data = at;                // no SEEK_DATA here: all of it is data
        if (hole < 0) hole = size;
        hole = std::min(hole, size);
        for (off_t offset = data; offset < hole;) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(hole - offset, buffer.size()));
            const ssize_t got = ::pread(source.get(), buffer.data(), want, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return failed("cannot be read");
            if (got == 0) break;  // it shrank meanwhile
            // The limit is checked before writing, so it is never passed. With 1 MiB allowed and 1
            // MiB less 10 bytes already copied, a 64 KiB read stops the copy here.
            if (dataBytes + static_cast<std::uint64_t>(got) > mostDataBytes) {
                return "holds more than " + std::to_string(mostDataBytes >> 20) + " MiB of data";
            }
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::pwrite(copy.get(), buffer.data() + written, static_cast<std::size_t>(got - written),
                                             offset + written);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) return failed("cannot be copied");
                written += put;
            }
            dataBytes += static_cast<std::uint64_t>(got);
            offset += got;
        }
        // The at + 1 guarantees progress even if the hole found does not lie past `at`.
        at = std::max(hole, at + 1);
    }
    // Setting the size last recreates a trailing hole. A 2 GiB file with 4 KiB of data at its
    // start takes one 4 KiB write and still ends at 2 GiB.
    if (::ftruncate(copy.get(), size) != 0) return failed("cannot be copied");
    return {};
}

}  // namespace Velmora::Sim::Platform
