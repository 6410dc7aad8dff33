// Out of memory while the statistics file is read or saved: no exception
// leaves the plug-in's two file callbacks, and what is held and stored stays
// whole. Every allocation of this program can be made to fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "stats/stats_format.h"
#include "stats/stats_reader.h"
#include "support/file_kinds.h"
#include "support/plugin_fixture.h"

namespace {

// Allocations left before they fail; negative: none fails.
long allocationsLeft = -1;
// After the first failure, whether every later allocation fails too (memory
// stays short) or only that one (a passing shortage).
bool keepFailing = true;
bool failed = false;

void* allocate(std::size_t size) {
    if (allocationsLeft >= 0) {
        if (allocationsLeft == 0) {
            failed = true;
            if (!keepFailing) allocationsLeft = std::numeric_limits<long>::max();
            throw std::bad_alloc();
        }
        --allocationsLeft;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Lets `allowed` allocations through, then fails, until it goes.
class AllocationFailure {
public:
    AllocationFailure(long allowed, bool persistent) {
        failed = false;
        keepFailing = persistent;
        allocationsLeft = allowed;
    }
    ~AllocationFailure() { allocationsLeft = -1; }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    bool happened() const { return failed; }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string records(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i) + "\r\n1\r\n2\r\nW\r\n";
    return text;
}

using OutOfMemoryTest = PluginFixture;

// Each allocation of the reading fails in turn (and, in a second pass, every
// one after it as well): the history ends as before or with the file's 25
// newest games, never in between.
TEST_F(OutOfMemoryTest, TheReadingHoldsAllOrNothing) {
    writeFileBytes(statsFile(), records(30));
    GameHistory whole;
    parseStatsRecords(records(30), whole);
    for (const bool persistent : {true, false}) {
        for (long allowed = 0;; ++allowed) {
            plugin->statsLoaded = false;
            plugin->gameHistory.clear();
            plugin->backUpStatsBeforeSave = false;
            bool happened = false;
            bool escaped = false;
            {
                const AllocationFailure failure(allowed, persistent);
                try {
                    plugin->onMainMenuAdded("");
                } catch (...) {
                    escaped = true;
                }
                happened = failure.happened();
            }
            EXPECT_FALSE(escaped) << allowed;
            if (plugin->gameHistory.empty()) {
                EXPECT_TRUE(happened);
                EXPECT_TRUE(plugin->backUpStatsBeforeSave) << "the file's games were not read: keep it at the next save";
            } else {
                EXPECT_EQ(plugin->gameHistory, whole) << allowed;
            }
            if (!happened) break;
        }
    }
}

// A save that runs out of memory anywhere leaves the old file or a whole new one, and no temporary.
TEST_F(OutOfMemoryTest, ASaveLeavesTheOldOrANewWholeFile) {
    writeFileBytes(statsFile(), records(3));
    mainMenu();
    for (const bool persistent : {true, false}) {
        for (long allowed = 0;; ++allowed) {
            const std::string before = readFileBytes(statsFile());
            bool happened = false;
            bool escaped = false;
            {
                const AllocationFailure failure(allowed, persistent);
                try {
                    plugin->onMatchEnded("");
                } catch (...) {
                    escaped = true;
                }
                happened = failure.happened();
            }
            EXPECT_FALSE(escaped) << allowed;
            const std::string after = readFileBytes(statsFile());
            GameHistory saved;
            StatsReader reader;
            if (reader.feed(after)) reader.finish();
            reader.appendNewestTo(saved);
            EXPECT_TRUE(after == before || (reader.readWhole() && formatStatsRecords(saved) == after)) << allowed;
            EXPECT_TRUE(temporariesIn(dir.path()).empty()) << allowed;
            if (!happened) break;
        }
    }
    EXPECT_EQ(readFileBytes(statsFile()), formatStatsRecords(plugin->gameHistory));
}

}  // namespace
