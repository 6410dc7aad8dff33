#pragma once

#include <string>

// Whether the picture's alpha is kept: an opaque picture (every alpha 255, as
// a screenshot's) is written as RGB, a quarter smaller and faster.
enum class PngAlpha { Keep, Opaque };

// Writes 8-bit RGBA pixels, row by row from the top, as a PNG file: fast
// compression (a screenshot takes a few milliseconds), each row filtered
// against the one above. The file appears whole or not at all: it is written
// to a new file beside it and renamed over `path`, which is never followed if
// it is a link. Empty on success, else the reason.
std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes,
                         PngAlpha alpha = PngAlpha::Keep);
