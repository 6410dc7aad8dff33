// The host console: a bounded log, every line passed on as it comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/host.h"

using Velmora::Host::Console;

namespace {

// The sink sees every write even once the log is full, so the sink's count and written() both
// reach total while lines() holds just the newest kKeptLines. With total = 2·kKeptLines + 500, the
// first kept line is "line " followed by total − kKeptLines.
TEST(ConsoleTest, KeepsOnlyTheNewestLinesButPassesOnEveryOne) {
    Console console;
    std::size_t passedOn = 0;
    std::string lastPassedOn;
    console.setSink([&](const std::string& line) {
        ++passedOn;
        lastPassedOn = line;
    });
    const std::size_t total = Console::kKeptLines * 2 + 500;
    for (std::size_t i = 0; i < total; ++i) console.write("line " + std::to_string(i));

    const std::vector<std::string> kept = console.lines();
    ASSERT_EQ(kept.size(), Console::kKeptLines);
    EXPECT_EQ(kept.front(), "line " + std::to_string(total - Console::kKeptLines));
    EXPECT_EQ(kept.back(), "line " + std::to_string(total - 1));
    EXPECT_EQ(console.written(), total);
    EXPECT_EQ(passedOn, total);
    EXPECT_EQ(lastPassedOn, kept.back());
}

TEST(ConsoleTest, BelowTheBoundEveryLineIsKeptInOrder) {
    Console console;
    // The empty line is kept as an entry of its own, not skipped.
    for (const char* line : {"first", "", "third"}) console.write(line);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"first", "", "third"}));
    // clear() empties the kept lines only: written() still counts all three writes.
    console.clear();
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(console.written(), 3u);
}

}  // namespace
