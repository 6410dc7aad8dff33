#pragma once

// Stand-in for the SDK's safe files until the SDK ships them: the same calls,
// so that trends_file.cpp switches by its include alone.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace Trends::SafeIo {

inline constexpr int kNotRegularFile = EBADFD;

struct Result {
    int error = 0;
    bool ok() const { return error == 0; }
    bool missing() const { return error == ENOENT || error == ENOTDIR; }
    bool notRegular() const { return error == EISDIR || error == kNotRegularFile; }
};

class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Result open(const std::string& path) noexcept;
    Result read(char* buffer, std::size_t capacity, std::size_t& count) noexcept;
    void close() noexcept;

private:
    int fd_ = -1;
};

Result replace(const std::string& path, std::string_view contents) noexcept;

}  // namespace Trends::SafeIo
