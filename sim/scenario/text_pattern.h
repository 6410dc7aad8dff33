#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Sim::Scenario {

// A text that an `expect` looks for, written as a quoted text
// (quoted_text.h) in which `*` matches any run of bytes, none included, and
// `\*` is a star itself: "Averages From Past * Games" matches that line
// whatever the count, "\*" only a lone star.
struct TextPattern {
    std::string written;              // as the scenario wrote it, quotes and all, for messages
    std::vector<std::string> pieces;  // the plain texts between the stars: n stars give n + 1 pieces

    // Whether the whole of `text` matches.
    bool matches(std::string_view text) const;
};

// Reads a pattern at the start of `input`: on success it, with `rest` set to
// what follows its closing quote; otherwise nothing, with `problem` saying why.
std::optional<TextPattern> readTextPattern(std::string_view input, std::string_view& rest, std::string& problem);

}  // namespace Velmora::Sim::Scenario
