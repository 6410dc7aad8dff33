// The safe-file library on Windows: handles, CREATE_NEW temporaries,
// FlushFileBuffers, MoveFileExW (ReplaceFileW where a reader holds the file).
#include "velmora/safe_file.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "safe_file_system.h"

namespace Velmora::SafeFile {
namespace {

constexpr int kTemporaryAttempts = 100;  // names taken by others before giving up
constexpr std::size_t kCopyChunk = 16 * 1024;
// A save runs on the game's thread: another program that holds the file
// (an editor, a spreadsheet) is waited for this long at most, in all.
constexpr DWORD kReplaceWaitsMs[] = {5, 10, 20, 40, 70};

Result lastError() {
    const DWORD code = GetLastError();
    return fromSystemError(code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE);
}

Result outOfMemory() {
    return Result{Problem::Other, ERROR_NOT_ENOUGH_MEMORY};
}

// UTF-8 to UTF-16: a folder or file name in any script.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

// Owns a handle for one scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Hands the handle over: no longer closed here.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now: a delayed write error shows only here.
    bool closeChecked() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE handle_;
};

// What an open handle is, told by the handle itself: ok() for a regular file.
Result kindOf(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_PIPE: return Result{Problem::Fifo};
        case FILE_TYPE_CHAR: return Result{Problem::Device};
        default: return Result{Problem::NotRegular};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return lastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Result{Problem::Directory};
    return {};
}

// A handle that only looks (no reading, no writing), through links, never
// waiting: a directory opens too (backup semantics), so that it can be named.
HANDLE openToLook(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct PathParts {
    std::wstring folder;  // with its separator, or empty for the working folder
    std::wstring name;
};

PathParts split(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/:");
    if (slash == std::wstring::npos) return {L"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::wstring temporaryName(const std::wstring& name, DWORD pid, int attempt) {
    return name + L'.' + std::to_wstring(pid) + L'.' + std::to_wstring(attempt) + L".tmp";
}

bool allDigits(std::wstring_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The writer's process id when `entry` is one of the temporaries of `name`.
bool temporaryOf(std::wstring_view entry, std::wstring_view name, DWORD& pid) {
    if (entry.size() <= name.size() + 1 || !entry.starts_with(name) || entry[name.size()] != L'.') return false;
    entry.remove_prefix(name.size() + 1);
    if (!entry.ends_with(L".tmp")) return false;
    entry.remove_suffix(4);
    const auto dot = entry.find(L'.');
    if (dot == std::wstring_view::npos || !allDigits(entry.substr(0, dot)) || !allDigits(entry.substr(dot + 1))) {
        return false;
    }
    std::string digits(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(dot));
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || value == 0 || value > 0xFFFFFFFFul) return false;
    pid = static_cast<DWORD>(value);
    return true;
}

bool processRuns(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs, as someone else
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// Removes the temporaries of `name` whose writers no longer run: they were
// killed while saving. A live writer's temporary is never touched, nor
// anything but a plain file (a link or a folder planted at such a name).
void sweepTemporaries(const PathParts& parts) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((parts.folder + parts.name + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        DWORD writer = 0;
        if (!temporaryOf(found.cFileName, parts.name, writer) || writer == self || processRuns(writer)) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        DeleteFileW((parts.folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new file of ours in the folder: created exclusively, and a link planted
// at the name is never followed (it makes the name taken), so nothing planted
// there is opened or written through.
HANDLE createTemporary(const PathParts& parts, std::wstring& temporary, Result& failure) {
    const DWORD self = GetCurrentProcessId();
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = parts.folder + temporaryName(parts.name, self, attempt);
        const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && !(error == ERROR_ACCESS_DENIED &&
            GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES)) {
            failure = fromSystemError(static_cast<int>(error));
            return INVALID_HANDLE_VALUE;
        }
    }
    failure = fromSystemError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Whether every program that holds the file open lets it be deleted (and
// so replaced). Opening for deletion alone reads and changes nothing.
bool replaceable(const std::wstring& target) {
    const HANDLE file = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Moves our temporary over `target`. Another program may hold the file open
// for a moment (an editor, a virus scanner): the move is tried again, a few
// times within kReplaceWaitsMs, and ReplaceFileW, which succeeds where the
// holder shares deletion, stands in when the move is refused. ReplaceFileW is
// tried only then: where it fails it may leave a temporary of its own behind
// (Wine's "rfNNNN.tmp"). On failure our temporary is removed and the old file
// is left as it was.
// The path as the system completes it from the working folder; the path itself when it cannot.
std::wstring fullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

Result moveIntoPlace(const std::wstring& temporary, const std::wstring& target, bool exists) {
    DWORD error = 0;
    for (std::size_t attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
        error = GetLastError();
        if (exists && replaceable(target) &&
            // Whole paths: Wine's ReplaceFileW makes a temporary of its own in the
            // replaced file's folder, which it does not find in a bare name.
            ReplaceFileW(fullPathOf(target).c_str(), fullPathOf(temporary).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            return {};
        }
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == std::size(kReplaceWaitsMs)) break;
        Sleep(kReplaceWaitsMs[attempt]);
    }
    DeleteFileW(temporary.c_str());
    return fromSystemError(static_cast<int>(error));
}

// Writes `bytes` (or, with `source`, the whole file it reads) to a new
// temporary beside the name and makes it reach the disk.
Result writeTemporary(const PathParts& parts, std::wstring& temporary, std::string_view bytes, Reader* source,
                      std::uint64_t largest = kLargestCopy) {
    Result result;
    Handle file(createTemporary(parts, temporary, result));
    if (!file.valid()) return result;
    if (source == nullptr) {
        if (!writeAll(file.get(), bytes)) result = lastError();
    } else {
        char chunk[kCopyChunk];
        std::uint64_t copied = 0;
        for (std::size_t count = 1; result.ok() && count > 0;) {
            result = source->read(chunk, sizeof chunk, count);
            // A file that never ends stops here, not at a full disk.
            if (result.ok() && count > largest - copied) result = Result{Problem::TooLarge, ERROR_FILE_TOO_LARGE};
            if (result.ok() && !writeAll(file.get(), std::string_view(chunk, count))) result = lastError();
            copied += count;
        }
    }
    if (result.ok() && !FlushFileBuffers(file.get())) result = lastError();
    if (!file.closeChecked() && result.ok()) result = lastError();
    if (!result.ok()) DeleteFileW(temporary.c_str());
    return result;
}

// The name that holds the file at `path`: a symbolic link is followed to its target.
Result resolve(const std::wstring& path, std::wstring& target, bool& exists) {
    target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return fromSystemError(static_cast<int>(error));
        exists = false;
        return {};
    }
    exists = true;
    Handle look(openToLook(path));
    if (!look.valid()) return lastError();
    if (const Result kind = kindOf(look.get()); !kind.ok()) return kind;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        std::wstring final(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(look.get(), final.data(), static_cast<DWORD>(final.size()),
                                                           FILE_NAME_NORMALIZED);
            if (length == 0) return lastError();
            if (length < final.size()) {
                final.resize(length);
                break;
            }
            final.resize(length + 1);
        }
        target = final;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) return fromSystemError(ERROR_ACCESS_DENIED);
    return {};
}


// The turn is a lock on one byte far past any end of file: Windows' locks
// keep other handles from the bytes they cover, and this one covers none that
// a reader or an appender touches.
constexpr DWORD kTurnByteHigh = 0x7FFFFFFF;
constexpr DWORD kTurnByteLow = 0xFFFFFFFE;
// Saves another's save may have put in place of the file are looked at again this many times.
constexpr int kReopenAttempts = 20;

// Waits for the turn on `file`, kTurnWaitMilliseconds at most.
bool waitForTurn(HANDLE file) {
    const ULONGLONG until = GetTickCount64() + kTurnWaitMilliseconds;
    for (;;) {
        OVERLAPPED at{};
        at.Offset = kTurnByteLow;
        at.OffsetHigh = kTurnByteHigh;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= until) return false;
        Sleep(1);
    }
}

// Whether the file open as `file` is still the one at `target`: a whole-file
// save moves a new file over the name, and a turn or line taken on the old
// one would be lost with it.
bool stillAt(HANDLE file, const std::wstring& target) {
    Handle look(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION named{};
    return look.valid() && GetFileInformationByHandle(file, &open) && GetFileInformationByHandle(look.get(), &named) &&
           open.dwVolumeSerialNumber == named.dwVolumeSerialNumber && open.nFileIndexHigh == named.nFileIndexHigh &&
           open.nFileIndexLow == named.nFileIndexLow;
}

// Opens the regular file at `target` itself (a link planted there since is
// opened as a link, and refused) with `access`; never waits on a pipe.
Result openRegular(const std::wstring& target, DWORD access, HANDLE& opened) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Result{Problem::NotRegular};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Result{Problem::Directory};
    opened = CreateFileW(target.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_PIPE_BUSY ? Result{Problem::Fifo} : fromSystemError(static_cast<int>(error));
    }
    Result kind = kindOf(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (kind.ok() && !GetFileInformationByHandle(opened, &info)) kind = lastError();
    if (kind.ok() && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) kind = Result{Problem::NotRegular};
    if (!kind.ok()) {
        CloseHandle(opened);
        opened = INVALID_HANDLE_VALUE;
    }
    return kind;
}

}  // namespace

Result fromSystemError(int code) noexcept {
    switch (code) {
        case 0: return {};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return Result{Problem::Missing, code};
        case ERROR_DIRECTORY: return Result{Problem::Directory, code};
        case ERROR_ACCESS_DENIED: return Result{Problem::Denied, code};
        case ERROR_WRITE_PROTECT: return Result{Problem::ReadOnly, code};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return Result{Problem::NoSpace, code};
        case ERROR_FILE_TOO_LARGE: return Result{Problem::TooLarge, code};
        default: return Result{Problem::Other, code};
    }
}

std::string systemErrorText(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}

Result lookAt(const std::string& path) noexcept {
    try {
        Handle look(openToLook(wide(path)));
        if (!look.valid()) return lastError();
        return kindOf(look.get());
    } catch (...) {
        return outOfMemory();
    }
}

Result Reader::open(const std::string& path) noexcept {
    close();
    try {
        // Every sharing mode: our own reader never stands in the way of a
        // later save. Opening a pipe or a device never waits; what was opened
        // is told by the handle before a byte is read.
        const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_PIPE_BUSY ? Result{Problem::Fifo} : fromSystemError(static_cast<int>(error));
        }
        if (const Result kind = kindOf(file); !kind.ok()) {
            CloseHandle(file);
            return kind;
        }
        handle_ = reinterpret_cast<std::intptr_t>(file);
        return {};
    } catch (...) {
        return outOfMemory();
    }
}

Result Reader::read(char* buffer, std::size_t capacity, std::size_t& count) noexcept {
    count = 0;
    if (handle_ == kClosed) return fromSystemError(ERROR_INVALID_HANDLE);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return lastError();
    count = got;
    return {};
}

void Reader::close() noexcept {
    if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kClosed)));
}

Result replace(const std::string& path, std::string_view contents) noexcept {
    try {
        std::wstring target;
        bool exists = false;
        if (const Result resolved = resolve(wide(path), target, exists); !resolved.ok()) return resolved;
        const PathParts parts = split(target);
        if (parts.name.empty()) return Result{Problem::Directory};
        sweepTemporaries(parts);
        std::wstring temporary;
        if (const Result written = writeTemporary(parts, temporary, contents, nullptr); !written.ok()) return written;
        return moveIntoPlace(temporary, target, exists);
    } catch (...) {
        return outOfMemory();
    }
}

Result keepOldVersion(const std::string& path, const std::string& keptPath, std::uint64_t largestCopy) noexcept {
    try {
        const std::wstring source = wide(path);
        const std::wstring kept = wide(keptPath);
        {
            Handle look(openToLook(source));
            if (!look.valid()) return lastError();
            if (const Result kind = kindOf(look.get()); !kind.ok()) return kind;
        }
        const PathParts parts = split(kept);
        if (parts.name.empty()) return Result{Problem::Directory};
        // What cannot be replaced by a file of ours stays: a directory, a
        // pipe, a device. A link is replaced itself, never followed.
        const DWORD standing = GetFileAttributesW(kept.c_str());
        if (standing != INVALID_FILE_ATTRIBUTES && !(standing & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (standing & FILE_ATTRIBUTE_DIRECTORY) return Result{Problem::Directory};
            Handle look(openToLook(kept));
            if (look.valid()) {
                if (const Result kind = kindOf(look.get()); !kind.ok()) return kind;
            }
        }
        sweepTemporaries(parts);
        // A second name for the same data, where the file system has hard
        // links; otherwise a copy. Either way written beside the kept name
        // first, then moved over it.
        const DWORD self = GetCurrentProcessId();
        std::wstring temporary;
        bool linked = false;
        for (int attempt = 0; attempt < kTemporaryAttempts && !linked; ++attempt) {
            temporary = parts.folder + temporaryName(parts.name, self, attempt);
            if (CreateHardLinkW(temporary.c_str(), source.c_str(), nullptr)) {
                linked = true;
            } else if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        if (!linked) {
            Reader reader;
            if (const Result opened = reader.open(path); !opened.ok()) return opened;
            if (const Result copied = writeTemporary(parts, temporary, {}, &reader, largestCopy); !copied.ok()) {
                return copied;
            }
        }
        return moveIntoPlace(temporary, kept, standing != INVALID_FILE_ATTRIBUTES);
    } catch (...) {
        return outOfMemory();
    }
}

Result createNew(const std::string& path, std::string_view contents, bool& created) noexcept {
    created = false;
    try {
        const std::wstring target = wide(path);
        const PathParts parts = split(target);
        if (parts.name.empty()) return Result{Problem::Directory};
        sweepTemporaries(parts);
        std::wstring temporary;
        if (const Result written = writeTemporary(parts, temporary, contents, nullptr); !written.ok()) return written;
        // Without MOVEFILE_REPLACE_EXISTING: a name that is taken stays as it is.
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            created = true;
            return {};
        }
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {};
        return fromSystemError(static_cast<int>(error));
    } catch (...) {
        return outOfMemory();
    }
}

Result appendLine(const std::string& path, std::string_view line) noexcept {
    try {
        // The user's link is followed once, to the name the file has; from
        // there on nothing is followed. FILE_APPEND_DATA without
        // FILE_WRITE_DATA: every write lands at the end, after whatever
        // another writer appended. Opening a pipe or device never waits.
        std::wstring target;
        bool exists = false;
        if (const Result resolved = resolve(wide(path), target, exists); !resolved.ok() && exists) return resolved;
        if (!exists) return Result{Problem::Missing, ERROR_FILE_NOT_FOUND};
        for (int attempt = 0;; ++attempt) {
            HANDLE opened = INVALID_HANDLE_VALUE;
            if (const Result open = openRegular(target, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES, opened);
                !open.ok()) {
                return open;
            }
            Handle file(opened);
            // Appenders take turns between looking at the last byte and
            // writing, and with a whole-file save from its read to its move: a
            // line that waited for one goes to the file it made.
            if (waitForTurn(file.get()) && !stillAt(file.get(), target) && attempt < kReopenAttempts) continue;
            // A last line cut short by a crash is left to itself: this one starts on a new line.
            char last = '\n';
            LARGE_INTEGER size{};
            if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
                OVERLAPPED at{};
                const auto offset = static_cast<ULONGLONG>(size.QuadPart - 1);
                at.Offset = static_cast<DWORD>(offset);
                at.OffsetHigh = static_cast<DWORD>(offset >> 32);
                DWORD got = 0;
                if (!ReadFile(file.get(), &last, 1, &got, &at) || got != 1) last = '\n';
            }
            std::string joined;
            std::string_view bytes = line;
            if (last != '\n') {
                joined.reserve(line.size() + 1);
                joined.push_back('\n');
                joined.append(line);
                bytes = joined;
            }
            if (bytes.size() > 0x7FFFFFFFu) return fromSystemError(ERROR_FILE_TOO_LARGE);
            DWORD written = 0;
            if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
                return lastError();
            }
            // The rest, written apart, could land after another writer's line.
            if (written != bytes.size()) return fromSystemError(ERROR_DISK_FULL);
            if (!FlushFileBuffers(file.get())) return lastError();
            if (!file.closeChecked()) return lastError();
            return {};
        }
    } catch (...) {
        return outOfMemory();
    }
}

void Turn::release() noexcept {
    // Closing the handle lets go of its lock.
    if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

Result Turn::take(const std::string& path) noexcept {
    release();
    try {
        std::wstring target;
        bool exists = false;
        // A read-only file has a turn too; only saving over it is refused.
        const Result resolved = resolve(wide(path), target, exists);
        if (!resolved.ok() && exists && resolved.problem != Problem::Denied) return resolved;
        if (!exists) return Result{Problem::Missing, ERROR_FILE_NOT_FOUND};
        for (int attempt = 0; attempt <= kReopenAttempts; ++attempt) {
            HANDLE opened = INVALID_HANDLE_VALUE;
            if (const Result open = openRegular(target, FILE_READ_DATA | FILE_READ_ATTRIBUTES, opened); !open.ok()) {
                return open;
            }
            Handle file(opened);
            if (!waitForTurn(file.get())) return fromSystemError(ERROR_LOCK_VIOLATION);
            if (!stillAt(file.get(), target)) continue;  // saved over while it waited: the new file's turn
            handle_ = reinterpret_cast<std::intptr_t>(file.release());
            return {};
        }
        return fromSystemError(ERROR_LOCK_VIOLATION);
    } catch (...) {
        return outOfMemory();
    }
}

}  // namespace Velmora::SafeFile
