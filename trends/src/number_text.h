#pragma once

// Numbers as the user reads them, with '.' whatever the locale: the host may
// have set one in which printf writes a comma.

#include <charconv>
#include <cmath>
#include <string_view>

namespace Trends {

// Enough for any value shown: larger ones are written "-" rather than overflow.
struct NumberText {
    char text[32];
    std::size_t length = 0;
    std::string_view view() const { return {text, length}; }
};

inline NumberText fixed(double value, int decimals) {
    NumberText out;
    if (!std::isfinite(value) || std::fabs(value) >= 1.0e15) {
        out.text[0] = '-';
        out.length = 1;
        return out;
    }
    const auto result = std::to_chars(out.text, out.text + sizeof out.text, value, std::chars_format::fixed, decimals);
    out.length = static_cast<std::size_t>(result.ptr - out.text);
    return out;
}

}  // namespace Trends
