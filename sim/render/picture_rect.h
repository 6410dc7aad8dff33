#pragma once

// Pixels [x0, x1) x [y0, y1) of a picture.
struct PictureRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const PictureRect&) const = default;
};
