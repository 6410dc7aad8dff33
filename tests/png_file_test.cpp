/*
 * Tests the PNG writer end to end: writePngFile writes a file at a path and returns an error text,
 * or "" on success, and encodePng returns the same bytes without writing. Pixels go in as rows of
 * four bytes per pixel with a row stride that may be wider than the picture. PngAlpha::Keep writes
 * four channels, and PngAlpha::Opaque writes three, which read back with alpha 255. Each picture
 * is read back through PngPicture and compared byte for byte. The file's chunk CRCs and the zlib
 * Adler-32 are recomputed here independently. Further tests cover replacing an existing path
 * without following a symbolic link, and failures that leave no file.
 */
#include "sim/render/png_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/png_picture.h"
#include "support/temp_dir.h"

namespace quellix_test {
namespace {

namespace fs = std::filesystem;

// A 5 x 3 picture with every channel different, in rows of 24 bytes (4 bytes of padding).
struct Pattern {
    // Each pixel takes four bytes. 5 × 4 + 4 gives rows of 24 bytes, leaving 4 bytes of padding
    // per row.
    static constexpr int kWidth = 5;
    static constexpr int kHeight = 3;
    static constexpr int kRowBytes = kWidth * 4 + 4;
    // Padding is filled with 0xEE, so any padding byte that leaked into the file would show up as
    // a wrong pixel.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kRowBytes * kHeight, 0xEE);

    // At x=4, y=2 the pixel is r=40·4+2=162, g=200−60=140, b=7·4·2=56 and a=50·4+10=210. An opaque
    // pattern uses alpha 255 so that it survives the three-channel file exactly.
    explicit Pattern(bool opaque) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &bytes[static_cast<std::size_t>(y * kRowBytes + x * 4)];
                p[0] = static_cast<unsigned char>(40 * x + y);
                p[1] = static_cast<unsigned char>(200 - 30 * y);
                p[2] = static_cast<unsigned char>(7 * x * y);
                p[3] = opaque ? 255 : static_cast<unsigned char>(50 * x + 10);
            }
        }
    }
    // Reads back from the same offsets the constructor wrote, skipping the padding.
    Rgba at(int x, int y) const {
        const unsigned char* p = &bytes[static_cast<std::size_t>(y * kRowBytes + x * 4)];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
};

// Lists the folder's file names, to check what a write left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(PngFile, WhatIsWrittenReadsBackPixelForPixel) {
    const struct {
        PngAlpha alpha;
        bool opaque;
        int channels;
    } cases[] = {{PngAlpha::Keep, false, 4}, {PngAlpha::Opaque, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        TempDir dir;
        const Pattern pattern(c.opaque);
        const std::string path = dir.file("pattern.png");
        ASSERT_EQ(writePngFile(path, Pattern::kWidth, Pattern::kHeight, pattern.bytes.data(), Pattern::kRowBytes, c.alpha),
                  "");
        const PngPicture picture = PngPicture::load(path);
        ASSERT_EQ(picture.width, Pattern::kWidth);
        ASSERT_EQ(picture.height, Pattern::kHeight);
        EXPECT_EQ(picture.channelsInFile, c.channels) << "an opaque picture is written without alpha";
        for (int y = 0; y < Pattern::kHeight; ++y) {
            for (int x = 0; x < Pattern::kWidth; ++x) {
                const Rgba want = pattern.at(x, y);
                const Rgba got = picture.at(x, y);
                EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
                    << "at " << x << "," << y;
            }
        }
        // The only file left is the picture itself, so nothing written on the way to it remains.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pattern.png"}) << "no temporary file is left";
    }
}

// Pictures that take each of the encoder's paths: runs of one byte (flat
// colour, within and across rows), the pixel before, the row above, matches
// found by their bytes (repeated text), literals (noise), and rows too long
// for a match with the row above.
struct Picture {
    // A named picture with tightly packed rows: the stride is width × 4.
    const char* name;
    int width;
    int height;
    std::vector<unsigned char> rgba;
};

// Each colour component is cast to a byte, so a function must keep its values within 0..255.
Picture makePicture(const char* name, int width, int height, const std::function<Rgba(int, int)>& colour) {
    Picture picture{name, width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
            p[3] = static_cast<unsigned char>(c.a);
        }
    }
    return picture;
}

std::vector<Picture> encoderPictures() {
    // A fixed seed makes the noise the same on every call, so the written bytes are reproducible.
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
        // A linear congruential step, with the top eight bits returned, so each value lies in
        // 0..255.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);
    };
    // "rows past the farthest match" has filtered rows, with alpha, of 1 + 8300 × 4 = 33201 bytes,
    // more than deflate's 32768-byte window, so the row above is out of reach.
    return {
        makePicture("one pixel", 1, 1, [](int, int) { return Rgba{9, 8, 7, 200}; }),
        makePicture("flat", 300, 200, [](int, int) { return Rgba{20, 40, 60, 255}; }),
        makePicture("gradient down", 257, 300, [](int, int y) { return Rgba{y % 256, 255 - y % 256, 30, 255}; }),
        makePicture("gradient across", 700, 40, [](int x, int y) { return Rgba{x % 251, y, (x * 3) % 256, 128 + x % 7}; }),
        makePicture("stripes and text", 640, 120,
                    [](int x, int y) {
                        // Ink sits in short slanted dashes on 13 of every 20 rows, a repeated
                        // pattern like text that the encoder can match by its bytes.
                        const bool ink = ((x / 3) * 7 + (y % 13) * 5) % 11 < 4 && y % 20 < 13;
                        return ink ? Rgba{255, 255, 0, 255} : Rgba{10 + y / 40, 10, 30, 255};
                    }),
        makePicture("noise", 333, 77, [&](int, int) { return Rgba{noise(), noise(), noise(), noise()}; }),
        makePicture("rows past the farthest match", 8300, 3, [](int x, int y) { return Rgba{x % 5, y, x % 3, 255}; }),
        makePicture("colour repeated within rows that change", 1000, 90,
                    [](int x, int y) { return Rgba{(y * 37) % 256, 200 - y, x / 250 * 60, 255}; }),
    };
}

TEST(PngFile, EveryKindOfPictureReadsBackAsItWasInBothColourTypes) {
    TempDir dir;
    for (const Picture& picture : encoderPictures()) {
        for (const PngAlpha alpha : {PngAlpha::Keep, PngAlpha::Opaque}) {
            SCOPED_TRACE(std::string(picture.name) + (alpha == PngAlpha::Keep ? ", with alpha" : ", opaque"));
            const std::string path = dir.file("picture.png");
            ASSERT_EQ(writePngFile(path, picture.width, picture.height, picture.rgba.data(), picture.width * 4, alpha), "");
            const PngPicture read = PngPicture::load(path);
            ASSERT_EQ(read.width, picture.width);
            ASSERT_EQ(read.height, picture.height);
            int wrong = 0;
            for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
                // An opaque file has no alpha, so every fourth byte must read back as 255.
                const unsigned char want = (alpha == PngAlpha::Opaque && i % 4 == 3) ? 255 : picture.rgba[i];
                wrong += read.rgba[i] == want ? 0 : 1;
            }
            // Counted rather than asserted per byte, so one broken picture reports a single number
            // instead of a flood.
            EXPECT_EQ(wrong, 0);
            // The same pixels, the same bytes.
            EXPECT_EQ(encodePng(picture.width, picture.height, picture.rgba.data(), picture.width * 4, alpha),
                      readFileBytes(path));
        }
    }
}

// stb_image checks neither the chunks' CRCs nor the stream's Adler-32, which
// the encoder keeps up in closed form over runs and repeated pixels: both are
// computed here byte by byte, the stream's over its inflated bytes.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    // PNG stores integers big-endian, so the first byte is the most significant.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The standard bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted
// at the end, one bit at a time.
std::uint32_t plainCrc32(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = at; i < at + size; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Adler-32: a sums the bytes from 1, b sums the running values of a, both modulo 65521, and b goes
// in the high half.
std::uint32_t plainAdler32(const unsigned char* data, std::size_t size) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

TEST(PngFile, ChunkCrcsAndTheStreamsAdlerMatchTheirBytes) {
    for (const Picture& picture : encoderPictures()) {
        for (const PngAlpha alpha : {PngAlpha::Keep, PngAlpha::Opaque}) {
            SCOPED_TRACE(std::string(picture.name) + (alpha == PngAlpha::Keep ? ", with alpha" : ", opaque"));
            const std::string png = encodePng(picture.width, picture.height, picture.rgba.data(), picture.width * 4, alpha);
            ASSERT_GT(png.size(), 8u);
            std::string stream;
            // Past the 8-byte signature, each chunk is a 4-byte length, a 4-byte type, the data
            // and a 4-byte CRC: 12 bytes plus its length.
            for (std::size_t at = 8; at + 12 <= png.size();) {
                const std::uint32_t length = bigEndian(png, at);
                ASSERT_LE(at + 12 + length, png.size());
                // The CRC covers the type and the data, but not the length.
                EXPECT_EQ(bigEndian(png, at + 8 + length), plainCrc32(png, at + 4, 4 + length)) << png.substr(at + 4, 4);
                // Image data may be split over several IDAT chunks, and together they form one
                // zlib stream.
                if (png.compare(at + 4, 4, "IDAT") == 0) stream += png.substr(at + 8, length);
                at += 12 + length;
            }
            // A zlib stream has at least a 2-byte header and a 4-byte Adler-32.
            ASSERT_GT(stream.size(), 6u);
            int inflatedSize = 0;
            char* inflated = stbi_zlib_decode_malloc(stream.data(), static_cast<int>(stream.size()), &inflatedSize);
            ASSERT_NE(inflated, nullptr);
            const int channels = alpha == PngAlpha::Keep ? 4 : 3;
            // Each row is one filter byte plus its pixels. For "one pixel" with alpha, that is 1 +
            // 4 = 5 bytes.
            EXPECT_EQ(static_cast<std::size_t>(inflatedSize), (1 + std::size_t(picture.width) * channels) * picture.height);
            // The Adler-32 sits in the stream's last four bytes, over the inflated data.
            EXPECT_EQ(bigEndian(stream, stream.size() - 4),
                      plainAdler32(reinterpret_cast<const unsigned char*>(inflated), static_cast<std::size_t>(inflatedSize)));
            stbi_image_free(inflated);
        }
    }
}

TEST(PngFile, ReplacesWhatIsThereWithoutFollowingALink) {
    TempDir dir;
    const std::string target = dir.file("precious.txt");
    writeFileBytes(target, "keep me");
    const std::string path = dir.file("shot.png");
    // The output path is a link to another file.
    fs::create_symlink(target, path);
    const Pattern pattern(true);
    ASSERT_EQ(writePngFile(path, Pattern::kWidth, Pattern::kHeight, pattern.bytes.data(), Pattern::kRowBytes), "");
    // The linked file is untouched, and the path now holds a real PNG.
    EXPECT_EQ(readFileBytes(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(PngPicture::load(path).width, Pattern::kWidth);

    // An older picture is replaced whole.
    writeFileBytes(path, std::string(100000, 'x'));
    // The old file is far larger than the new picture, so a partial overwrite would leave trailing
    // bytes behind and fail to read back.
    ASSERT_EQ(writePngFile(path, Pattern::kWidth, Pattern::kHeight, pattern.bytes.data(), Pattern::kRowBytes), "");
    EXPECT_EQ(PngPicture::load(path).height, Pattern::kHeight);
}

// A missing folder, a directory as the target, zero width and null pixels. The last two are
// refused before any write.
TEST(PngFile, FailuresSayWhyAndLeaveNothingBehind) {
    TempDir dir;
    const Pattern pattern(true);
    const struct {
        std::string path;
        int width;
        const unsigned char* pixels;
        std::string error;
    } cases[] = {
        {dir.file("missing/shot.png"), Pattern::kWidth, pattern.bytes.data(),
         "could not write " + dir.file("missing/shot.png") + ": No such file or directory"},
        {dir.path().string(), Pattern::kWidth, pattern.bytes.data(), "could not write " + dir.path().string() + ": "},
        {dir.file("empty.png"), 0, pattern.bytes.data(), "empty picture"},
        {dir.file("none.png"), Pattern::kWidth, nullptr, "empty picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string error = writePngFile(c.path, c.width, Pattern::kHeight, c.pixels, Pattern::kRowBytes);
        // starts_with, because the system's error text follows the colon and varies by system.
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
    // None of the failures leaves a file, or a temporary file, in the folder.
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

}  // namespace
}  // namespace quellix_test
