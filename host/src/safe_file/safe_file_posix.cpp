// The safe-file library on POSIX systems: descriptors, openat, rename, fsync.
#include "velmora/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "safe_file_system.h"

namespace Velmora::SafeFile {
namespace {

constexpr int kMaxLinkHops = 40;           // as the kernel's own limit
constexpr int kTemporaryAttempts = 100;    // names taken by others before giving up
constexpr std::size_t kCopyChunk = 16 * 1024;

Result lastError() {
    return fromSystemError(errno != 0 ? errno : EIO);
}

// What stands at a name that is not a regular file.
Result notRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return Result{Problem::Directory};
    if (S_ISFIFO(st.st_mode)) return Result{Problem::Fifo};
    if (S_ISSOCK(st.st_mode)) return Result{Problem::Socket};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Result{Problem::Device};
    return Result{Problem::NotRegular};
}

Result outOfMemory() {
    return Result{Problem::Other, ENOMEM};
}

// Owns a descriptor for one scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over: no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // Closes now: a delayed write error shows only here.
    bool closeChecked() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

struct PathParts {
    std::string folder;
    std::string name;
};

PathParts split(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string temporaryName(const std::string& name, int attempt) {
    return name + '.' + std::to_string(::getpid()) + '.' + std::to_string(attempt) + ".tmp";
}

// The writer's pid when `entry` is one of the temporaries of `name`.
bool temporaryOf(std::string_view entry, std::string_view name, pid_t& pid) {
    if (entry.size() <= name.size() + 1 || !entry.starts_with(name) || entry[name.size()] != '.') return false;
    entry.remove_prefix(name.size() + 1);
    if (!entry.ends_with(".tmp")) return false;
    entry.remove_suffix(4);
    const auto dot = entry.find('.');
    if (dot == std::string_view::npos || !allDigits(entry.substr(0, dot)) || !allDigits(entry.substr(dot + 1))) {
        return false;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + dot, value);
    if (error != std::errc{} || value <= 0 || value > INT_MAX) return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// Removes the temporaries of `name` whose writers no longer run: they were
// killed while saving. A pid that runs again (reused) keeps its temporary
// until that process ends too; a live writer's temporary is never touched.
void sweepTemporaries(int folder, const std::string& name) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t writer = 0;
        if (!temporaryOf(entry->d_name, name, writer) || writer == self) continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// A new file of ours in `folder`: created exclusively and not through a link,
// so nothing planted at the name is opened. Returns the descriptor, or -errno.
int createTemporary(int folder, const std::string& name, mode_t mode, std::string& temporary) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = temporaryName(name, attempt);
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Gives a new file the owner, group and permission bits of the one it stands in for.
Result takeOver(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return lastError();
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // Only root may give a file away; anyone else keeps their own.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return lastError();
    return {};
}

// Follows the chain of links at `path` to the name that holds (or would hold) the file.
Result resolveLinks(const std::string& path, std::string& target, struct stat& st, bool& exists) {
    target = path;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) return lastError();
            exists = false;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return {};
        }
        if (hops == kMaxLinkHops) return fromSystemError(ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return lastError();
        if (static_cast<std::size_t>(length) == link.size()) return fromSystemError(ENAMETOOLONG);
        link.resize(static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : split(target).folder + '/' + link;
    }
}

Result linkTemporary(const std::string& path, int folder, const std::string& name, std::string& temporary) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = temporaryName(name, attempt);
        if (::linkat(AT_FDCWD, path.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // The name may have been swapped for something else since it was looked at.
            struct stat st;
            if (::fstatat(folder, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) return {};
            ::unlinkat(folder, temporary.c_str(), 0);
            return Result{Problem::NotRegular};
        }
        if (errno != EEXIST) return lastError();
    }
    return fromSystemError(EEXIST);
}

Result copyToTemporary(const std::string& path, int folder, const std::string& name, std::string& temporary,
                       std::uint64_t largest) {
    Reader source;
    if (const Result opened = source.open(path); !opened.ok()) return opened;
    const int created = createTemporary(folder, name, 0600, temporary);
    if (created < 0) return fromSystemError(-created);
    Descriptor copy(created);
    struct stat st;
    Result result = ::stat(path.c_str(), &st) == 0 ? takeOver(copy.get(), st) : lastError();
    char chunk[kCopyChunk];
    std::uint64_t copied = 0;
    for (std::size_t count = 1; result.ok() && count > 0;) {
        result = source.read(chunk, sizeof chunk, count);
        // A file that never ends (a link to /proc/self/pagemap) stops here, not at a full disk.
        if (result.ok() && count > largest - copied) result = Result{Problem::TooLarge, EFBIG};
        if (result.ok() && !writeAll(copy.get(), std::string_view(chunk, count))) result = lastError();
        copied += count;
    }
    if (result.ok() && ::fsync(copy.get()) != 0) result = lastError();
    if (!copy.closeChecked() && result.ok()) result = lastError();
    if (!result.ok()) ::unlinkat(folder, temporary.c_str(), 0);
    return result;
}

// Moves our temporary over `name`; on failure it is removed.
Result renameIntoPlace(int folder, const std::string& temporary, const std::string& name) {
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const Result failed = lastError();
        ::unlinkat(folder, temporary.c_str(), 0);
        return failed;
    }
    // The rename lasts once the folder is on the disk; the file is whole
    // either way, so a failure here loses nothing.
    ::fsync(folder);
    return {};
}

// Waits for the advisory lock on `fd`, kTurnWaitMilliseconds at most; false
// when another holds it longer (or the file system has no such locks).
bool waitForTurn(int fd) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTurnWaitMilliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the file open at `fd` is still the one at `target`: a whole-file
// save renames a new file over the name, and a turn or line taken on the old
// one would be lost with it.
bool stillAt(int fd, const std::string& target) {
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::lstat(target.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Opens the regular file at `target` with the first of `accessModes` the
// system does not deny, never through a link planted there and never held
// by a fifo swapped in. It is looked at before it is opened (opening a device
// can have effects of its own) and again once open; `st` is the open file's.
Result openRegularAt(const std::string& target, std::initializer_list<int> accessModes, int flags, int& fd,
                     struct stat& st) {
    if (::lstat(target.c_str(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return S_ISLNK(st.st_mode) ? Result{Problem::NotRegular, ELOOP} : notRegular(st);
    int opened = -1;
    for (const int mode : accessModes) {
        opened = ::open(target.c_str(), mode | flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0 || errno != EACCES) break;
    }
    if (opened < 0) {
        if (errno == ELOOP) return Result{Problem::NotRegular, ELOOP};
        if (errno == ENXIO) return Result{Problem::Fifo};
        return lastError();
    }
    Descriptor file(opened);
    if (::fstat(file.get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return notRegular(st);
    fd = file.release();
    return {};
}

// Saves another's save may have put in place of the file are looked at again this many times.
constexpr int kReopenAttempts = 20;

int openFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write to but not list still takes new names, only
    // unswept and unsynced.
    if (fd < 0 && errno == EACCES) return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

Result fromSystemError(int code) noexcept {
    switch (code) {
        case 0: return {};
        case ENOENT:
        case ENOTDIR: return Result{Problem::Missing, code};
        case EISDIR: return Result{Problem::Directory, code};
        case EACCES:
        case EPERM: return Result{Problem::Denied, code};
        case EROFS: return Result{Problem::ReadOnly, code};
        case ENOSPC:
        case EDQUOT: return Result{Problem::NoSpace, code};
        case EFBIG: return Result{Problem::TooLarge, code};
        default: return Result{Problem::Other, code};
    }
}

std::string systemErrorText(int code) {
    return std::generic_category().message(code);
}

Result lookAt(const std::string& path) noexcept {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return lastError();
    return S_ISREG(st.st_mode) ? Result{} : notRegular(st);
}

Result Reader::open(const std::string& path) noexcept {
    close();
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return notRegular(st);
    // O_NONBLOCK: a fifo swapped in meanwhile must not hold the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? Result{Problem::NotRegular} : lastError();
    const bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        const Result failed = looked ? notRegular(st) : lastError();
        ::close(fd);
        return failed;
    }
    // Blocking reads from here on. Of the flags F_SETFL sets, only O_NONBLOCK was given.
    ::fcntl(fd, F_SETFL, 0);
    handle_ = fd;
    return {};
}

Result Reader::read(char* buffer, std::size_t capacity, std::size_t& count) noexcept {
    count = 0;
    if (handle_ == kClosed) return fromSystemError(EBADF);
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, capacity);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return {};
        }
        if (errno != EINTR) return lastError();
    }
}

void Reader::close() noexcept {
    if (handle_ != kClosed) ::close(static_cast<int>(std::exchange(handle_, kClosed)));
}

Result replace(const std::string& path, std::string_view contents) noexcept {
    try {
        std::string target;
        struct stat old;
        bool exists = false;
        if (const Result resolved = resolveLinks(path, target, old, exists); !resolved.ok()) return resolved;
        if (exists) {
            if (!S_ISREG(old.st_mode)) return notRegular(old);
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return lastError();
        }
        const PathParts parts = split(target);
        if (parts.name.empty()) return Result{Problem::Directory};
        Descriptor folder(openFolder(parts.folder));
        if (folder.get() < 0) return lastError();
        sweepTemporaries(folder.get(), parts.name);

        std::string temporary;
        // An existing file's contents are never readable by more people than
        // before, not even for the moment until its bits are copied.
        const int created = createTemporary(folder.get(), parts.name, exists ? 0600 : 0666, temporary);
        if (created < 0) return fromSystemError(-created);
        Descriptor file(created);
        Result result = exists ? takeOver(file.get(), old) : Result{};
        if (result.ok() && !writeAll(file.get(), contents)) result = lastError();
        if (result.ok() && ::fsync(file.get()) != 0) result = lastError();
        if (!file.closeChecked() && result.ok()) result = lastError();
        if (!result.ok()) {
            ::unlinkat(folder.get(), temporary.c_str(), 0);
            return result;
        }
        return renameIntoPlace(folder.get(), temporary, parts.name);
    } catch (...) {
        return outOfMemory();
    }
}

Result keepOldVersion(const std::string& path, const std::string& keptPath, std::uint64_t largestCopy) noexcept {
    try {
        struct stat source;
        if (::stat(path.c_str(), &source) != 0) return lastError();
        if (!S_ISREG(source.st_mode)) return notRegular(source);
        const PathParts parts = split(keptPath);
        if (parts.name.empty()) return Result{Problem::Directory};
        // What cannot be replaced by a file of ours stays: a directory, a
        // fifo, a device. A link is replaced itself, never followed.
        struct stat standing;
        if (::lstat(keptPath.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode)) {
            return notRegular(standing);
        }
        Descriptor folder(openFolder(parts.folder));
        if (folder.get() < 0) return lastError();
        sweepTemporaries(folder.get(), parts.name);

        std::string temporary;
        Result result = linkTemporary(path, folder.get(), parts.name, temporary);
        // No hard link across filesystems, on some filesystems, or for a file
        // the caller does not own (protected hard links): copy it instead.
        const int linkError = result.systemError;
        if (linkError == EXDEV || linkError == EPERM || linkError == EMLINK || linkError == ENOTSUP) {
            result = copyToTemporary(path, folder.get(), parts.name, temporary, largestCopy);
        }
        if (!result.ok()) return result;
        return renameIntoPlace(folder.get(), temporary, parts.name);
    } catch (...) {
        return outOfMemory();
    }
}

Result createNew(const std::string& path, std::string_view contents, bool& created) noexcept {
    created = false;
    try {
        const PathParts parts = split(path);
        if (parts.name.empty()) return Result{Problem::Directory};
        Descriptor folder(openFolder(parts.folder));
        if (folder.get() < 0) return lastError();
        sweepTemporaries(folder.get(), parts.name);
        std::string temporary;
        const int made = createTemporary(folder.get(), parts.name, 0666, temporary);
        if (made < 0) return fromSystemError(-made);
        Descriptor file(made);
        Result result = writeAll(file.get(), contents) ? Result{} : lastError();
        if (result.ok() && ::fsync(file.get()) != 0) result = lastError();
        if (!file.closeChecked() && result.ok()) result = lastError();
        // A second name for the temporary: unlike a rename, it fails when the name is taken.
        if (result.ok() && ::linkat(folder.get(), temporary.c_str(), folder.get(), parts.name.c_str(), 0) == 0) {
            created = true;
            ::fsync(folder.get());
        } else if (result.ok() && errno != EEXIST) {
            result = lastError();
        }
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return result;
    } catch (...) {
        return outOfMemory();
    }
}

Result appendLine(const std::string& path, std::string_view line) noexcept {
    try {
        // The user's link is followed once, to the name the file has; from
        // there on nothing is followed.
        std::string target;
        struct stat st;
        bool exists = false;
        if (const Result resolved = resolveLinks(path, target, st, exists); !resolved.ok()) return resolved;
        for (int attempt = 0;; ++attempt) {
            // Read access only to see the last byte; a file one may only write to is appended to all the same.
            int opened = -1;
            if (const Result open = openRegularAt(target, {O_RDWR, O_WRONLY}, O_APPEND, opened, st); !open.ok()) {
                return open;
            }
            Descriptor file(opened);
            // Appenders take turns between looking at the last byte and
            // writing: two games appending at once otherwise each take the
            // other's line in flight for one cut short, and leave an empty
            // line. A whole-file save holds the same turn from its read to its
            // rename; a line that waited for it goes to the file it made.
            // The turn is waited for a bounded time (a lock held by anything
            // else must not stall the game); past that the line goes out as it
            // would without one.
            if (waitForTurn(file.get()) && !stillAt(file.get(), target) && attempt < kReopenAttempts) continue;
            if (::fstat(file.get(), &st) != 0) return lastError();
            // A last line cut short by a crash is left to itself: this one starts on a new line.
            char last = '\n';
            if (st.st_size > 0 && ::pread(file.get(), &last, 1, st.st_size - 1) != 1) last = '\n';
            std::string joined;
            std::string_view bytes = line;
            if (last != '\n') {
                joined.reserve(line.size() + 1);
                joined.push_back('\n');
                joined.append(line);
                bytes = joined;
            }
            ssize_t written;
            do {
                written = ::write(file.get(), bytes.data(), bytes.size());
            } while (written < 0 && errno == EINTR);
            if (written < 0) return lastError();
            // The rest, written apart, could land after another writer's line.
            if (static_cast<std::size_t>(written) != bytes.size()) return Result{Problem::NoSpace, ENOSPC};
            if (::fsync(file.get()) != 0) return lastError();
            if (!file.closeChecked()) return lastError();
            return {};
        }
    } catch (...) {
        return outOfMemory();
    }
}

void Turn::release() noexcept {
    // Closing the file lets go of its lock.
    if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

Result Turn::take(const std::string& path) noexcept {
    release();
    try {
        std::string target;
        struct stat st;
        bool exists = false;
        if (const Result resolved = resolveLinks(path, target, st, exists); !resolved.ok()) return resolved;
        for (int attempt = 0; attempt <= kReopenAttempts; ++attempt) {
            int opened = -1;
            if (const Result open = openRegularAt(target, {O_RDONLY}, 0, opened, st); !open.ok()) return open;
            Descriptor file(opened);
            if (!waitForTurn(file.get())) return fromSystemError(EWOULDBLOCK);
            if (!stillAt(file.get(), target)) continue;  // saved over while it waited: the new file's turn
            handle_ = file.release();
            return {};
        }
        return fromSystemError(EWOULDBLOCK);
    } catch (...) {
        return outOfMemory();
    }
}

}  // namespace Velmora::SafeFile
