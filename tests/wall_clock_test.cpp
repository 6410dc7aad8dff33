// The host's virtual clock as a loaded library sees it: every way of reading
// the wall clock that the fixture library has (std::chrono::system_clock and
// the system's own calls) gives the host's time while it is virtual, and the
// system's again afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures/clock_reader.h"
#include "sim/platform/dynamic_library.h"
#include "sim/platform/exported_symbols.h"
#include "sim/platform/wall_clock.h"

namespace {

namespace WallClock = Velmora::Sim::WallClock;
namespace DynamicLibrary = Velmora::Sim::DynamicLibrary;
using Velmora::Sim::ExportedSymbol;
using Velmora::Sim::LibraryFile;
using Velmora::Sim::readLibraryFile;

constexpr std::int64_t kSecond = 10'000'000;

std::int64_t floorTo(std::int64_t ticks, std::int64_t resolution) {
    const std::int64_t rest = ticks % resolution;
    return rest < 0 ? ticks - rest - resolution : ticks - rest;
}

class WallClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library_ = DynamicLibrary::open(FIXTURE_CLOCK_READER, error);
        ASSERT_NE(library_, nullptr) << error;
        WallClock::reach(library_);
        // Found as the loader finds a plug-in's record: where the file says, from the load address.
        std::string problem;
        bool foreign = false;
        const std::optional<LibraryFile> file = readLibraryFile(FIXTURE_CLOCK_READER, problem, foreign);
        ASSERT_TRUE(file) << problem;
        const auto address = [&](const char* name) -> void* {
            const ExportedSymbol* symbol = file->find(name);
            if (!symbol || !symbol->offset) return nullptr;
            return reinterpret_cast<void*>(DynamicLibrary::loadAddress(library_) + *symbol->offset);
        };
        const auto count = reinterpret_cast<int (*)()>(address("clockReaderCount"));
        const auto reader = reinterpret_cast<const ClockReader* (*)(int)>(address("clockReader"));
        ASSERT_TRUE(count && reader);
        for (int i = 0; i < count(); ++i) readers_.push_back(reader(i));
    }
    void TearDown() override {
        WallClock::useSystem();
        if (library_ != nullptr) DynamicLibrary::close(library_);
    }

    // Every reader that follows the wall clock reads `ticks`, to its resolution; the others do not.
    void expectEveryReaderAt(std::int64_t ticks) {
        for (const ClockReader* reader : readers_) {
            if (reader->followsWallClock) {
                EXPECT_EQ(reader->read(), floorTo(ticks, reader->resolution)) << reader->name;
            } else {
                EXPECT_NE(reader->read(), floorTo(ticks, reader->resolution)) << reader->name;
            }
        }
    }

    void* library_ = nullptr;
    std::vector<const ClockReader*> readers_;
};

TEST_F(WallClockTest, EveryReadOfTheWallClockGivesTheVirtualTime) {
    ASSERT_GE(readers_.size(), 3u);
    const std::int64_t start = 17'672'256'001'234'567;  // 2026-01-01T00:00:00.1234567Z
    WallClock::useVirtual(start);
    expectEveryReaderAt(start);
    EXPECT_EQ(WallClock::now(), start);
    WallClock::advanceVirtual(kSecond * 90 + 5);
    expectEveryReaderAt(start + kSecond * 90 + 5);
    // A second and a half before 1970: whole seconds round down, the fraction stays positive.
    WallClock::setVirtual(-15'000'001);
    expectEveryReaderAt(-15'000'001);
}

TEST_F(WallClockTest, TheSystemsTimeOutsideVirtualModeAndForTheHostAlways) {
    WallClock::useVirtual(1000);
    const std::int64_t system = WallClock::systemNow();
    EXPECT_GT(system, 17'672'256'000'000'000) << "after 2026-01-01, the system's own time";
    WallClock::useSystem();
    EXPECT_FALSE(WallClock::isVirtual());
    for (const ClockReader* reader : readers_) {
        if (!reader->followsWallClock) continue;
        const std::int64_t read = reader->read();
        // A coarse clock lags by its tick, milliseconds.
        EXPECT_GE(read, floorTo(system, reader->resolution) - kSecond) << reader->name;
        EXPECT_LE(read, WallClock::systemNow()) << reader->name;
    }
}

}  // namespace
