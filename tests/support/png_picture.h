#pragma once

// A PNG file read back with stb_image, for tests that look at pictures.
// Include it in one source file of a test program only: it holds the decoder.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "sim/render/screen_items.h"

struct Rgba {
    int r;
    int g;
    int b;
    int a;

    bool operator==(const Rgba&) const = default;
    bool sameColour(const Rgba& other) const { return r == other.r && g == other.g && b == other.b; }
};

// RGBA rows from the top; empty when the file is not a PNG it can read.
struct PngPicture {
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    std::vector<unsigned char> rgba;

    static PngPicture load(const std::string& path) {
        PngPicture picture;
        unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &picture.channelsInFile, 4);
        if (pixels != nullptr) {
            picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 4);
            stbi_image_free(pixels);
        }
        return picture;
    }

    bool empty() const { return rgba.empty(); }

    Rgba at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    // How many pixels of the box [x0, x1) x [y0, y1) pass the test.
    template <class Test>
    int count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
        }
        return n;
    }

    // The bounding box of the pixels of [x0, x1) x [y0, y1) that pass the test, and
    // how many do when `found` is given; an inverted (empty) box when none does.
    template <class Test>
    Velmora::Sim::ScreenRect box(int x0, int y0, int x1, int y1, Test test, int* found = nullptr) const {
        Velmora::Sim::ScreenRect bounds{1e9f, 1e9f, -1e9f, -1e9f};
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (!test(at(x, y))) continue;
                ++n;
                bounds.minX = std::min(bounds.minX, static_cast<float>(x));
                bounds.minY = std::min(bounds.minY, static_cast<float>(y));
                bounds.maxX = std::max(bounds.maxX, static_cast<float>(x + 1));
                bounds.maxY = std::max(bounds.maxY, static_cast<float>(y + 1));
            }
        }
        if (found != nullptr) *found = n;
        return bounds;
    }

    // How many pixels of the box differ from the other picture's.
    int differing(const PngPicture& other, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += at(x, y) == other.at(x, y) ? 0 : 1;
            }
        }
        return n;
    }
};
