#include "sim/render/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct Failure {
    char message[200] = {};
};

void onError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports an error by a long jump back to the setjmp below, so nothing
// in this function may need a destructor.
bool encode(FILE* file, int width, int height, const unsigned char* rgba, int rowBytes, PngAlpha alpha,
            Failure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, onError, onWarning);
    if (png == nullptr) {
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // A screenshot is mostly flat colour and smooth gradients: each row taken
    // from the one above leaves long runs of zeros, which zlib's fastest level
    // packs about as small as its slowest does the raw rows, in a tenth of the time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const bool opaque = alpha == PngAlpha::Opaque;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (opaque) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows still come as RGBA: the fourth byte is dropped
    }
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgba + static_cast<std::ptrdiff_t>(y) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A new file beside `path`, made for this write alone; -1 when none can be made.
int createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes,
                         PngAlpha alpha) {
    if (width <= 0 || height <= 0 || rgba == nullptr ||
        static_cast<long long>(rowBytes) < static_cast<long long>(width) * 4) {
        return "empty picture";
    }
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) {
        return "could not write " + path + ": " + std::strerror(errno);
    }
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return "could not write " + path + ": " + std::strerror(error);
    }
    Failure failure;
    const bool encoded = encode(file, width, height, rgba, rowBytes, alpha, &failure);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        ::unlink(temporary.c_str());
        return "could not write " + path + ": " + (encoded ? std::strerror(writeError) : failure.message);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "could not write " + path + ": " + std::strerror(error);
    }
    return {};
}
