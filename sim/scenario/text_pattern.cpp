#include "sim/scenario/text_pattern.h"

#include "sim/scenario/quoted_text.h"

namespace Velmora::Sim::Scenario {

bool TextPattern::matches(std::string_view text) const {
    if (pieces.size() == 1) return text == pieces.front();
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last)) return false;
    // With stars only, the leftmost place of each middle piece is as good as any later one.
    std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t at = middle.find(pieces[i]);
        if (at == std::string_view::npos) return false;
        middle.remove_prefix(at + pieces[i].size());
    }
    return true;
}

std::optional<TextPattern> readTextPattern(std::string_view input, std::string_view& rest, std::string& problem) {
    std::vector<std::size_t> stars;
    const std::optional<std::string> text = readQuotedText(input, rest, problem, &stars);
    if (!text) return std::nullopt;
    TextPattern pattern;
    pattern.written = std::string(input.substr(0, input.size() - rest.size()));
    std::size_t start = 0;
    for (const std::size_t star : stars) {
        pattern.pieces.push_back(text->substr(start, star - start));
        start = star + 1;
    }
    pattern.pieces.push_back(text->substr(start));
    return pattern;
}

}  // namespace Velmora::Sim::Scenario
