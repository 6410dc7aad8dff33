// The vehicle-input path of Quellix Trends allocates nothing: it runs 120
// times a second inside the game. Counted through the process's operator new,
// which the loaded library's calls reach too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/trends_page_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

class TrendsAllocationTest : public TrendsPageFixture {};

TEST_F(TrendsAllocationTest, VehicleInputsDuringAMatchAllocateNothing) {
    loadWith(std::nullopt);
    host.game.mode = Velmora::Host::GameMode::Online;
    matchStart();
    inputAfter(0.0, 50.0f);
    const Velmora::Host::EventId input = host.events.intern("Function TAGame.Car_TA.SetVehicleInput");
    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i) {
        Velmora::Sim::WallClock::advanceVirtual(83'333);
        host.game.boost().boostAmount = static_cast<float>(i % 100);
        host.events.fire(input);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    // And they were counted: 1000 ticks of 1/120 s.
    matchEnd();
    EXPECT_NE(readFileBytes(dir.file("QuellixTrends.csv")).find("\n2026-01-01T00:00:08Z,online,L,8.333,"),
              std::string::npos);
}

}  // namespace
