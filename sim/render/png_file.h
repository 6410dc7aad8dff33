#pragma once

#include <string>

// Writes 8-bit RGBA pixels, row by row from the top, as a PNG file.
// Empty on success, else the reason.
std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes);
