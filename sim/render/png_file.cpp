#include "sim/render/png_file.h"

// The writer's own code is not held to our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        return "empty picture";
    }
    if (stbi_write_png(path.c_str(), width, height, 4, rgba, rowBytes) == 0) {
        return "could not write " + path;
    }
    return {};
}
