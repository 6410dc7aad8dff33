#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Sim {

// Text in double quotes, the one form velmora-sim both prints (`show canvas`,
// `show hover`, `show overlay`) and reads (quoted names in a scenario): a
// quoted text is always one line and reads back to the same bytes.
//
// Inside the quotes, `\"` is a double quote, `\\` a backslash, `\n` a line
// feed, `\r` a carriage return, `\t` a tab and `\xHH` (two hexadecimal digits)
// any other byte; every other byte stands for itself, a backslash before
// anything else included (so `"C:\stats"` reads as typed). Printing escapes the
// double quote, the backslash, the three named control characters and the other
// bytes below 0x20 and 0x7F (as `\xHH`, lower case); bytes from 0x80 up (UTF-8)
// are printed as they are.
std::string quotedText(std::string_view text);

// Reads a quoted text at the start of `input`: on success the text, with
// `rest` set to what follows the closing quote; otherwise nothing, with
// `problem` saying why (it does not start with a quote, or has no closing one).
//
// With `stars` given, the text is a pattern (text_pattern.h): each `*` of it
// is a wildcard whose place in the text read is appended to `stars` (the `*`
// itself stays in the text), and `\*` reads as a plain `*`. Without it, `*`
// and `\*` are plain bytes as above.
std::optional<std::string> readQuotedText(std::string_view input, std::string_view& rest, std::string& problem,
                                          std::vector<std::size_t>* stars = nullptr);

// Where a `#` comment starts in a scenario line: the first `#` that is not
// inside a quoted text (a `"` opens one anywhere outside another), or npos.
std::size_t commentStart(std::string_view line);

}  // namespace Velmora::Sim
