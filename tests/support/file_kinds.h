#pragma once

// Things other than regular files, planted where a file is expected, and a
// look at what stands at a name afterwards.

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

enum class Planted { Directory, Fifo, Socket, Device };

// False when this machine does not allow it (a device needs CAP_MKNOD).
inline bool plant(Planted kind, const std::string& path) {
    switch (kind) {
        case Planted::Directory:
            std::filesystem::create_directory(path);
            // Something inside, so that a removal or a move would show.
            return ::close(::creat((path + "/inside.txt").c_str(), 0644)) == 0;
        case Planted::Fifo:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case Planted::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) return false;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case Planted::Device:
            // The same device as /dev/null.
            return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    }
    return false;
}

// The type bits of what stands at `path` itself (a link is not followed), 0 when nothing does.
inline mode_t typeAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

inline mode_t typeOf(Planted kind) {
    switch (kind) {
        case Planted::Directory: return S_IFDIR;
        case Planted::Fifo: return S_IFIFO;
        case Planted::Socket: return S_IFSOCK;
        case Planted::Device: return S_IFCHR;
    }
    return 0;
}

inline mode_t permissionsOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The names in `folder` that end in ".tmp", sorted.
inline std::vector<std::string> temporariesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// In a child process: go on as the user nobody, owner of `folder`, so that
// permission bits hold (root ignores them). Does nothing for a user that is
// not root. False when the change failed.
inline bool becomeNobody(const std::filesystem::path& folder) {
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return ::chown(folder.c_str(), kNobody, kNobody) == 0 && ::setgroups(0, nullptr) == 0 &&
           ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}
