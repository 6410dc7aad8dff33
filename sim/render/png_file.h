#pragma once

#include <string>

// Whether the picture's alpha is kept: an opaque picture (every alpha 255, as
// a screenshot's) is written as RGB, a quarter smaller and faster.
enum class PngAlpha { Keep, Opaque };

// 8-bit RGBA pixels, row by row from the top (`rowBytes` apart), as the bytes
// of a PNG file. The project's own encoder, in portable C++ with no library:
// each row filtered against the one above ("Up"), then deflated in one block
// whose codes are fitted to the picture's bytes, with matches of the byte or
// pixel before and of the row above; the same pixels give the same bytes on
// every machine. A screenshot's flat colours and gradients filter to long runs
// of zeros, which cost a few bits each, so that encoding runs at about the speed of
// reading the pixels. Empty for an empty picture.
std::string encodePng(int width, int height, const unsigned char* rgba, int rowBytes, PngAlpha alpha = PngAlpha::Keep);

// Writes encodePng's bytes as a PNG file. The file appears whole or not at
// all: it is written to a new file beside it and renamed over `path`, which is
// never followed if it is a link. Empty on success, else the reason.
std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes,
                         PngAlpha alpha = PngAlpha::Keep);
