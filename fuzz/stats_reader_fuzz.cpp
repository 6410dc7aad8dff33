// Whatever the statistics file holds, reading it must not crash, and what it
// reads must survive a save and a second reading: once written, the records
// read back the same and write the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stats/stats_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GameHistory first;
    const std::size_t count = parseStatsRecords(std::string_view(reinterpret_cast<const char*>(data), size), first);
    if (count != first.size()) std::abort();

    const std::string written = formatStatsRecords(first);
    GameHistory second;
    if (parseStatsRecords(written, second) != first.size()) std::abort();
    for (std::size_t i = 0; i < first.size(); ++i) {
        const GameRecord& a = first[i];
        const GameRecord& b = second[i];
        if (a.bigPads != b.bigPads || a.smallPads != b.smallPads || a.result != b.result) std::abort();
        if (formatBoostUsed(a.boostUsed) != formatBoostUsed(b.boostUsed)) std::abort();
    }
    if (formatStatsRecords(second) != written) std::abort();
    return 0;
}
