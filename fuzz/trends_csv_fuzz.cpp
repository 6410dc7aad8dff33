// Whatever QuellixTrends.csv holds, reading it must not crash, must not depend
// on how its bytes arrive (chunks of the sizes the first byte chooses read as
// one piece), and every row it accepts must survive a save: the file saved
// from what was read, then read again, gives the same rows, reads whole (no
// row skipped, no line cut short), and saves to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trends_file.h"

namespace {

// Names the property that failed before the fuzzer keeps the input.
#define check(condition)                                            \
    do {                                                            \
        if (!(condition)) {                                         \
            std::fprintf(stderr, "failed: %s\n", #condition);      \
            std::abort();                                           \
        }                                                           \
    } while (false)

bool sameRows(const Trends::TrendHistory& a, const Trends::TrendHistory& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Trends::GameRow& x = a.rows()[i];
        const Trends::GameRow& y = b.rows()[i];
        if (x.endedSeconds != y.endedSeconds || x.mode != y.mode || x.won != y.won || x.figures != y.figures) {
            return false;
        }
    }
    return true;
}

Trends::LoadOutcome read(std::string_view text, Trends::TrendHistory& history, std::uint8_t plan) {
    Trends::LoadOutcome outcome;
    Trends::TrendsTextReader reader(history, outcome);
    for (unsigned i = 0; !text.empty(); ++i) {
        // Sizes from 1 to 64 bytes, in an order the plan chooses; plan 0 is one piece.
        const std::size_t size = plan == 0 ? text.size() : 1 + ((plan + 1u) * (i + 1u) * 2654435761u >> 26) % 64;
        const std::string_view chunk = text.substr(0, size);
        text.remove_prefix(chunk.size());
        reader.feed(chunk);
    }
    reader.finish();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t plan = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    Trends::TrendHistory first;
    const Trends::LoadOutcome loaded = read(text, first, 0);
    Trends::TrendHistory split;
    const Trends::LoadOutcome splitLoaded = read(text, split, plan);
    check(sameRows(first, split));
    check(splitLoaded.malformed == loaded.malformed && splitLoaded.rows == loaded.rows &&
          splitLoaded.lastLineCut == loaded.lastLineCut);
    check(loaded.malformed <= loaded.rows);
    check(first.size() == std::min(loaded.rows - loaded.malformed, Trends::TrendHistory::kMaxRows));
    // A line costs only itself: never more rows than lines (a last one without
    // its line feed counts only when it is a whole row, and is never malformed).
    const bool openLast = !text.empty() && text.back() != '\n';
    check(loaded.rows <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (openLast ? 1 : 0));
    check(!loaded.lastLineCut || openLast);

    std::string saved;
    Trends::appendTrendsText(saved, first);
    Trends::TrendHistory second;
    const Trends::LoadOutcome again = read(saved, second, plan);
    check(again.file.ok() && again.malformed == 0 && !again.lastLineCut && again.rows == first.size());
    check(sameRows(first, second));
    std::string savedAgain;
    Trends::appendTrendsText(savedAgain, second);
    check(savedAgain == saved);
    return 0;
}
