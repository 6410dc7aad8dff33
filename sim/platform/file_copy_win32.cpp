// The Windows side of file_copy.h: the name opened as itself (a reparse point
// is not followed), a disk file only, every byte copied up to the limit.
#include "sim/platform/file_copy.h"

#include <windows.h>

#include <vector>

#include "sim/platform/windows_text.h"

namespace Velmora::Sim::Platform {
namespace {

// Closes its handle when it leaves scope, so every return below closes both files. It cannot be
// copied, so no handle is closed twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::string failed(const char* what) {
    return std::string(what) + ": " + Windows::messageOf(GetLastError());
}

}  // namespace

std::string copyRegularFile(const std::string& from, const std::string& to, std::uint64_t mostDataBytes,
                            std::uint64_t& dataBytes) {
    try {
        // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target.
        // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too. Both are then refused by their
        // attributes, not by a failed open.
        const Handle source(CreateFileW(Windows::wide(from).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (source.get() == INVALID_HANDLE_VALUE) return failed("cannot be read");
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(source.get(), &information)) return failed("cannot be read");
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder";
        // A pipe or a device is refused by its type, so no read waits on it.
        if (GetFileType(source.get()) != FILE_TYPE_DISK) return "is not a regular file";
        // CREATE_NEW fails if anything exists at `to`. A share mode of 0 keeps others from opening
        // the copy while it is written.
        const Handle copy(CreateFileW(Windows::wide(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (copy.get() == INVALID_HANDLE_VALUE) return failed("cannot be copied");
        std::vector<char> buffer(1u << 16);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                return failed("cannot be read");
            }
            // A read of zero bytes is the end of the file, which means the copy succeeded.
            if (got == 0) return {};
            // The limit is checked before the write, so it is never passed. The partial copy is
            // left for the caller to remove.
            if (dataBytes + got > mostDataBytes) {
                return "holds more than " + std::to_string(mostDataBytes >> 20) + " MiB of data";
            }
            DWORD put = 0;
            if (!WriteFile(copy.get(), buffer.data(), got, &put, nullptr) || put != got) return failed("cannot be copied");
            dataBytes += got;
        }
    } catch (...) {
        return "cannot be copied: out of memory";
    }
}

}  // namespace Velmora::Sim::Platform
