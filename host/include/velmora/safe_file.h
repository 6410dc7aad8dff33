#pragma once

// Files in folders that users (and whatever runs as them) can write to: read
// and saved so that nothing standing at a name can block, crash or misdirect
// the caller, and a save never leaves a torn file behind.
//
//   Reader            opens only a regular file, without ever blocking on what
//                     stands at the name (a fifo, a device), and hands its bytes
//                     over in chunks of the caller's size.
//   replace()         saves a whole file through a unique temporary and a
//                     rename: a reader, another process or a crash sees the old
//                     file or the new one, whole.
//   keepOldVersion()  keeps the file now at a name under a second name, before
//                     replace() saves over it.
//
// Errors: no call throws. Each returns a Result holding 0 or the errno value of
// the step that failed; missing() and notRegular() name the two outcomes that
// callers usually tell apart.
//
// Ownership: nothing passed in is kept past the call; paths, contents and
// buffers stay the caller's. A Reader owns the descriptor of its open file.
//
// Memory: Reader never allocates; replace() and keepOldVersion() build path
// names only (out of memory is ENOMEM).
//
// Threads: any call may be made on any thread. One Reader is used by one thread
// at a time. Threads and processes may replace the same file at once: every
// save is whole and the last rename wins.
//
// Blocking: plain disk I/O only. No call waits on another process; replace()
// and keepOldVersion() wait until their data is on the disk (fsync).
//
// Temporaries are named "NAME.PID.N.tmp" beside the file they become (NAME the
// file's own name, PID the writer's process id, N a small counter). They are
// created exclusively and never followed, so nothing planted at such a name is
// opened or written through; one that a killed writer left behind is removed by
// the next save of the same name in that folder, once no process with its PID
// runs any more.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "velmora/export.h"

namespace Velmora::SafeFile {

// Something other than a directory or a regular file (a fifo, a socket, a
// device) stands at the name.
inline constexpr int kNotRegularFile = EBADFD;

// What a call did: `error` is 0 when it succeeded, else an errno value.
struct Result {
    int error = 0;

    bool ok() const { return error == 0; }
    // Nothing stands at the name, or a folder on its way is missing.
    bool missing() const { return error == ENOENT || error == ENOTDIR; }
    // A directory (EISDIR) or a fifo, socket or device (kNotRegularFile) stands at the name.
    bool notRegular() const { return error == EISDIR || error == kNotRegularFile; }
};

// A regular file open for reading. Owns its descriptor, which close() or the
// destructor closes; move-only.
class VELMORA_SDK_API Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&& other) noexcept;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the file at `path`, following symbolic links. Only a regular file
    // is opened: a directory fails with EISDIR, a fifo, socket or device with
    // kNotRegularFile, and none of them is read from or waited on (the file is
    // opened with O_NONBLOCK and checked with fstat before it is read).
    // Other errors are those of the system: ENOENT, EACCES, ELOOP, EIO...
    // An open reader closes its previous file first.
    Result open(const std::string& path) noexcept;

    // Reads the next bytes, up to `capacity`, into `buffer` (owned by the
    // caller) and sets `count` to how many; 0 with success is the end of the
    // file. Interrupted reads are retried.
    Result read(char* buffer, std::size_t capacity, std::size_t& count) noexcept;

    bool isOpen() const { return fd_ >= 0; }
    void close() noexcept;

private:
    int fd_ = -1;
};

// Replaces the file at `path` with `contents`. The bytes go to a new temporary
// beside the file, reach the disk, and the temporary is renamed over the file,
// so the file is, at every moment and after any crash, either the old one or
// the new one, whole. On any failure (no space, an I/O error, a kill) the
// temporary is removed and the old file is left as it was.
//
// - A symbolic link at `path` is followed (through a chain of links): the file
//   it points to is replaced, with its temporary in that file's folder, and
//   the link stays as it is. A link to nothing creates the file it names.
// - Only a regular file is replaced: a directory gives EISDIR, a fifo, socket
//   or device kNotRegularFile, and they are left alone. A file the caller may
//   not write to gives EACCES (or EROFS) and is left alone, as an open for
//   writing would refuse it.
// - The new file keeps the old one's permission bits (and, where the caller
//   may, its owner and group). A file that did not exist gets 0666 less the
//   process's umask.
VELMORA_SDK_API Result replace(const std::string& path, std::string_view contents) noexcept;

// Keeps the file now at `path` (links followed) under the name `keptPath`,
// replacing whatever file stands there, atomically: `keptPath` is at every
// moment the older kept file or this one, whole. The kept file is a second
// name for the same data (a hard link) where the filesystem allows one,
// otherwise a copy with the same permission bits. Either way it holds the old
// contents once the file at `path` has been saved over with replace(), which
// never writes into the old file; writing into `path` in place would show
// through a hard link.
//
// Only a regular file is kept: a directory gives EISDIR, a fifo, socket or
// device kNotRegularFile, and neither is moved, copied or opened for reading.
// No file at `path` gives ENOENT. A directory at `keptPath` is left alone
// (EISDIR).
VELMORA_SDK_API Result keepOldVersion(const std::string& path, const std::string& keptPath) noexcept;

}  // namespace Velmora::SafeFile
