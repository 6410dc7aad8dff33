#include "sim/scenario/text_pattern.h"

#include "sim/scenario/quoted_text.h"

#include <cstdint>
#include <vector>

namespace Velmora::Sim::Scenario {
namespace {

// Where `piece` first stands in `text`, in time linear in the text: a long
// piece against a long line (512 KiB against 1 MiB) must not cost their
// product, as a plain search does on "aaa...ab" against "aaa...a".
std::size_t findPiece(std::string_view text, std::string_view piece) {
    // A short piece costs a plain search at most its length a byte; it is the fastest.
    if (piece.size() <= 32 || piece.size() > text.size()) return text.find(piece);
    // Knuth-Morris-Pratt: each piece's own borders, then one pass over the text.
    std::vector<std::uint32_t> border(piece.size(), 0);
    for (std::size_t i = 1, k = 0; i < piece.size(); ++i) {
        while (k > 0 && piece[i] != piece[k]) k = border[k - 1];
        if (piece[i] == piece[k]) ++k;
        border[i] = static_cast<std::uint32_t>(k);
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != piece[k]) k = border[k - 1];
        if (text[i] == piece[k]) ++k;
        if (k == piece.size()) return i + 1 - k;
    }
    return std::string_view::npos;
}

}  // namespace

bool TextPattern::matches(std::string_view text) const {
    if (pieces.size() == 1) return text == pieces.front();
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last)) return false;
    // With stars only, the leftmost place of each middle piece is as good as any later one.
    std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t at = findPiece(middle, pieces[i]);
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
