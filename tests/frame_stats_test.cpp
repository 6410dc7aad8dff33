// The line --frame-stats prints: how many frames, and the work of the median
// and the 99th-percentile one; then the same of the frames that drew.
#include "sim/live/frame_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velmora::Sim::frameStatsLine;

namespace {

TEST(FrameStats, TheMedianAndP99AreFramesOfTheSortedWork) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i * 0.1);  // unsorted: 10.0 down to 0.1
    const struct {
        const char* name;
        std::vector<double> every;
        std::vector<double> drawn;
        std::string line;
    } cases[] = {
        {"none", {}, {}, "frames 0, median 0.00 ms, p99 0.00 ms; drawn 0, median 0.00 ms, p99 0.00 ms"},
        {"one", {3.456}, {3.456}, "frames 1, median 3.46 ms, p99 3.46 ms; drawn 1, median 3.46 ms, p99 3.46 ms"},
        {"a slow frame does not move the median",
         {2.0, 40.0, 3.0},
         {40.0},
         "frames 3, median 3.00 ms, p99 40.00 ms; drawn 1, median 40.00 ms, p99 40.00 ms"},
        {"a hundred", hundred, {}, "frames 100, median 5.10 ms, p99 9.90 ms; drawn 0, median 0.00 ms, p99 0.00 ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(frameStatsLine(c.every, c.drawn), c.line) << c.name;
}

}  // namespace
