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
//   keepBeforeReplacing()  the same for a file that was not read whole, and
//                     whether saving over it is allowed: only once it is kept.
//   appendLine()      adds one line at the end of a file, in one write, on
//                     the disk when it returns.
//   Turn              holds the appenders' turn on a file, for a caller that
//                     reads it whole and saves it again: nothing appended or
//                     saved by another process meanwhile is lost.
//   createNew()       makes a file whole where nothing stands, never replacing
//                     what another process made first.
//   lookAt()          what stands at a name.
//   describe()        why a call failed, in words for a message.
//
// This is the static library Velmora::safe_file of the SDK package: it is
// compiled into whatever links it (a plug-in, a host program) and imports
// nothing from the host at run time. Its code for each operating system sits
// in a file of its own (safe_file_posix.cpp); this interface is the same on
// every system.
//
// Errors: no call throws. Each returns a Result: ok(), or the Problem that
// stopped it, in terms every system has, with the system's own error code
// beside it for the words of describe().
//
// Ownership: nothing passed in is kept past the call; paths, contents and
// buffers stay the caller's. A Reader owns its open file. Paths are UTF-8.
//
// Memory: Reader never allocates; replace(), keepOldVersion(), appendLine()
// and Turn::take() build path names (those a link leads to included);
// appendLine() also copies the line once when a line feed must go first (out
// of memory is Problem::Other).
//
// Threads: any call may be made on any thread. One Reader is used by one thread
// at a time. Threads and processes may replace the same file at once: every
// save is whole and the last rename wins. They may append lines to the same
// file at once too: each line lands whole. A replace() while another process
// appends may lose that process's line, which went to the replaced file,
// unless the replacing caller holds the file's Turn from its read to its
// replace().
//
// Blocking: plain disk I/O only. appendLine() and Turn::take() wait for
// another process's turn on the same file, a few seconds at most (kTurnWaitMilliseconds);
// no other call waits on another process. replace(), keepOldVersion() and
// appendLine() wait until their data is on the disk (fsync).
//
// Temporaries are named "NAME.PID.N.tmp" beside the file they become (NAME the
// file's own name, PID the writer's process id, N a small counter). They are
// created exclusively and never followed, so nothing planted at such a name is
// opened or written through; one that a killed writer left behind is removed by
// the next save of the same name in that folder, once no process with its PID
// runs any more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::SafeFile {

// What stopped a call.
enum class Problem : std::uint8_t {
    None,
    Missing,     // nothing stands at the name, or a folder on its way is missing
    Directory,   // a directory stands at the name
    Fifo,        // a fifo (a named pipe) stands at the name
    Socket,      // a socket stands at the name
    Device,      // a device stands at the name
    NotRegular,  // something else that is not a regular file
    Denied,      // the caller may not: permissions
    ReadOnly,    // the file system is mounted read-only
    NoSpace,     // the disk, or the caller's share of it, is full
    TooLarge,    // the file would grow past what the caller may write
    Other,       // any other failure of the system (out of memory included): see systemError
};

// What a call did.
struct Result {
    Problem problem = Problem::None;
    // The system's own error code (errno on POSIX), for describe(); 0 when
    // the problem says it all.
    int systemError = 0;

    bool ok() const { return problem == Problem::None; }
    bool missing() const { return problem == Problem::Missing; }
    // A directory, fifo, socket, device or anything else that is not a regular file stands at the name.
    bool notRegular() const {
        return problem == Problem::Directory || problem == Problem::Fifo || problem == Problem::Socket ||
               problem == Problem::Device || problem == Problem::NotRegular;
    }
};

// Why a call failed, in words, for a message that names the path just before
// a colon: "cannot read NAME: " + describe(result). The same words wherever a
// file is reported (both plug-ins, velmora-sim):
//   "it is a directory, not a regular file"   (Directory; likewise "a fifo",
//   "a socket", "a device", and "it is not a regular file" for NotRegular)
//   "there is no such file"                   (Missing)
//   "permission denied", "the file system is read-only",
//   "no space left on the device", "the file is too large"
//   and for Other the system's own text ("input/output error").
// Empty for a Result that is ok(). Out of memory: an empty string.
std::string describe(const Result& result) noexcept;

// What stands at `path`, links followed: ok() for a regular file, else the
// Problem (Missing, Directory, Fifo...). Opens nothing, so it never blocks.
Result lookAt(const std::string& path) noexcept;

// A Result for an error code of the system's own (errno on POSIX), for a
// caller that made a system call itself and reports it through describe().
Result fromSystemError(int code) noexcept;

// A regular file open for reading. Owns its open file, which close() or the
// destructor closes; move-only.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&& other) noexcept;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the file at `path`, following symbolic links. Only a regular file
    // is opened: a directory, fifo, socket or device fails with its Problem,
    // and none of them is read from or waited on. Other failures are the
    // system's: Missing, Denied, Other...
    // An open reader closes its previous file first.
    Result open(const std::string& path) noexcept;

    // Reads the next bytes, up to `capacity`, into `buffer` (owned by the
    // caller) and sets `count` to how many; 0 with success is the end of the
    // file. Interrupted reads are retried.
    Result read(char* buffer, std::size_t capacity, std::size_t& count) noexcept;

    bool isOpen() const { return handle_ != kClosed; }
    void close() noexcept;

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;  // the system's handle of the open file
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
// - Only a regular file is replaced: a directory, fifo, socket or device gives
//   its Problem and is left alone. A file the caller may not write to gives
//   Denied (or ReadOnly) and is left alone, as an open for writing would
//   refuse it.
// - The new file keeps the old one's permission bits (and, where the caller
//   may, its owner and group). A file that did not exist gets 0666 less the
//   process's umask.
Result replace(const std::string& path, std::string_view contents) noexcept;

// The most that keepOldVersion() copies unless told otherwise: a file that
// never ends (a link to /proc/self/pagemap) must not fill the disk.
inline constexpr std::uint64_t kLargestCopy = std::uint64_t{1} << 30;

// Keeps the file now at `path` (links followed) under the name `keptPath`,
// replacing whatever file stands there, atomically: `keptPath` is at every
// moment the older kept file or this one, whole. The kept file is a second
// name for the same data (a hard link) where the filesystem allows one,
// otherwise a copy with the same permission bits. Either way it holds the old
// contents once the file at `path` has been saved over with replace(), which
// never writes into the old file; writing into `path` in place would show
// through a hard link.
//
// Only a regular file is kept: a directory, fifo, socket or device at `path`
// gives its Problem, and is neither moved, copied nor opened for reading. No
// file at `path` gives Missing. Anything but a regular file at `keptPath` (a
// directory) is left alone and gives its Problem.
//
// A copy stops once it would pass `largestCopy` bytes (the caller's reader's
// own limit: what it could not read whole is not worth more): the partial copy
// is removed and the call gives TooLarge, `keptPath` left as it was. A hard
// link costs no room and is made whatever the size.
Result keepOldVersion(const std::string& path, const std::string& keptPath,
                      std::uint64_t largestCopy = kLargestCopy) noexcept;

// Makes a new file at `path` with `contents`, whole, unless something already
// stands at the name, which is never replaced nor followed: the bytes go to a
// temporary beside it, reach the disk, and take the name only if it is free.
// ok() with `created` false when the name was taken (by another process's
// file, a link...): nothing was written. For a file that several processes
// may make at once, each then appending with appendLine().
Result createNew(const std::string& path, std::string_view contents, bool& created) noexcept;

// What keepBeforeReplacing() did.
struct Keeping {
    bool kept = false;        // the file is now at the kept name as well
    bool mayReplace = false;  // saving over the file loses nothing
    Result why;               // when !mayReplace: why it could not be kept, for describe()
};

// For a file that was not read whole (it could not be read, or held what the
// reader skipped), before it is saved over: keeps it as `keptPath` with
// keepOldVersion(). Saving over `path` is allowed only when nothing of it can
// be lost: it was kept, or no file stands at `path` any more, or what stands
// there is not a regular file (which replace() refuses in its turn). When it
// cannot be kept (a directory, fifo or anything else at `keptPath` that is
// not a regular file, no space, no permission), `path` must stay as it is
// and `why` says what stopped it, in the words of describe(), as of the kept
// name ("it is a fifo, not a regular file"). Used by every plug-in that keeps
// a file of the user's, so that all of them keep the same promise.
// `largestCopy` as for keepOldVersion(): a file beyond it that must be copied
// is not kept (TooLarge), and so not saved over.
Keeping keepBeforeReplacing(const std::string& path, const std::string& keptPath,
                            std::uint64_t largestCopy = kLargestCopy) noexcept;

// Appends `line` to the regular file at `path` in one write, then waits until
// it is on the disk (fsync). `line` should end with a line feed. When the file
// does not end with one (its last line was cut short by a crash), a line feed
// goes first, in the same write, so that `line` stands on a line of its own.
//
// - Only an existing regular file is appended to: no file gives Missing (the
//   caller creates it with replace()); a directory, fifo, socket or device
//   gives its Problem and is neither opened for writing nor waited on.
// - A symbolic link at `path` is not followed: it gives NotRegular, and the
//   caller may save the whole file with replace(), which follows it.
// - Appends of whole lines by several threads or processes at once do not mix:
//   each lands whole after the others (the system's append mode). A line is
//   cut short only by a crash, a full disk or an I/O error during its write;
//   the rest of it is not written after a short write, which would mix with
//   another writer's line: the call fails instead (NoSpace, Other).
// - Appenders take turns (an advisory lock on the file) between looking at
//   the last byte and writing, so that none takes another's line in flight
//   for one cut short, and they take turns with a Turn held on the file: a
//   line waits for the whole-file save in progress, then goes to the file
//   that save made. The turn is waited for kTurnWaitMilliseconds at most: a lock that
//   something else holds longer is passed by.
Result appendLine(const std::string& path, std::string_view line) noexcept;

// How long appendLine() and Turn::take() wait for another's turn at most: a
// whole-file save of a few megabytes, its fsync included, under load.
inline constexpr int kTurnWaitMilliseconds = 5000;

// The appenders' turn on one file, held from take() until release() or the
// end of the Turn: appendLine() on the same file (in any process) waits, and
// so does another Turn. For a caller that reads the whole file and saves it
// again with replace(): hold the turn from before the read until after the
// replace(), and nothing another process appends or saves the same way in
// between is lost. Move-only; one thread at a time.
class Turn {
public:
    Turn() = default;
    ~Turn();
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // Takes the turn on the regular file at `path`, links followed as
    // replace() follows them. Missing when there is no file (make it with
    // createNew(), which never takes a name another made first); a directory,
    // fifo, socket or device gives its Problem and is not waited on. Waits
    // kTurnWaitMilliseconds at most for another's turn; past that, Other
    // (the system's "resource temporarily unavailable"). The turn taken is
    // on the file at the name when take() returns: one replaced meanwhile by
    // another's save is let go and the new one's turn is taken.
    Result take(const std::string& path) noexcept;
    void release() noexcept;
    bool held() const { return handle_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // the system's handle of the file whose turn is held
};

}  // namespace Velmora::SafeFile
