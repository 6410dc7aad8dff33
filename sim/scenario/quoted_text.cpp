/*
 * Converts between raw bytes and their one-line double-quoted form. It also finds where a scenario
 * line's comment begins. quotedText escapes; readQuotedText undoes those escapes and, for
 * patterns, records where each unescaped star fell in the decoded text. commentStart walks the
 * same quoting rules so that a `#` inside a quoted text does not start a comment.
 */
#include "sim/scenario/quoted_text.h"

namespace Velmora::Sim {
namespace {

// Returns -1 for a non-hexadecimal byte, which readQuotedText takes as "not an escape".
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string quotedText(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                // For example, byte 0x01 prints as \x01 and 0x7F prints as \x7f.
                if (byte < 0x20 || byte == 0x7F) {
                    constexpr const char* kDigits = "0123456789abcdef";
                    quoted += "\\x";
                    quoted += kDigits[byte >> 4];
                    quoted += kDigits[byte & 0xF];
                } else {
                    quoted += c;
                }
            }
        }
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> readQuotedText(std::string_view input, std::string_view& rest, std::string& problem,
                                          std::vector<std::size_t>* stars) {
    if (input.empty() || input.front() != '"') {
        problem = "a quoted text must start with \"";
        return std::nullopt;
    }
    std::string text;
    // Starts at 1 to skip the opening quote that was checked above.
    for (std::size_t i = 1; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '"') {
            rest = input.substr(i + 1);
            return text;
        }
        if (c != '\\') {
            // The index is taken before the star is appended, so it points at the star itself; for
            // "a*b" it is 1.
            if (c == '*' && stars != nullptr) stars->push_back(text.size());
            text += c;
            continue;
        }
        // A backslash that is the last byte leaves the loop and reports no closing quote.
        if (++i == input.size()) break;
        switch (input[i]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case '*':
                // A plain star in a pattern; elsewhere a backslash before a star is two plain bytes.
                if (stars == nullptr) text += '\\';
                text += '*';
                break;
            case 'x': {
                // For "\x41" the result is 'A'. With fewer than two hex digits, such as "\x4", the
                // bytes after the x are then read on later passes as plain bytes.
                const int high = i + 1 < input.size() ? hexDigit(input[i + 1]) : -1;
                const int low = i + 2 < input.size() ? hexDigit(input[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    text += "\\x";  // not an escape: stands for itself
                    break;
                }
                text += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                // Not an escape: the backslash stands for itself, and the byte after it too.
                text += '\\';
                text += input[i];
        }
    }
    problem = "a quoted text has no closing \"";
    return std::nullopt;
}

std::size_t commentStart(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\') {
                // This skips the escaped byte; a trailing backslash simply ends the loop.
                ++i;  // an escaped character, a quote or a `#` included, does not end or start anything
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '#') {
            return i;
        }
    }
    // An unclosed quote runs to the end of the line, so the line has no comment.
    return std::string_view::npos;
}

}  // namespace Velmora::Sim
