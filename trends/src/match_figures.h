#pragma once

// The figures of one match, worked out from the local car's tank as it is
// sampled at every vehicle-input event and read again at every pad pickup.
// Plain arithmetic on numbers handed in: no host calls, no allocation.

#include <cstdint>

#include "game_row.h"

namespace Trends {

class MatchFigures {
public:
    // Two samples further apart than this (a pause, a stall, the system clock
    // set forward) do not count the time between them as play; nor do two
    // samples whose clock went backwards.
    static constexpr std::int64_t kLongestCountedGapTicks = 10'000'000;  // one second

    // A vehicle-input event that read the tank `tank` at wall-clock `ticks`.
    void sample(float tank, std::int64_t ticks);

    // A vehicle-input event at which the tank could not be read (no car, no
    // boost component, a game that is not tracked): the time until the next
    // sample is not play time.
    void missedSample() { hasSample_ = false; }

    // A pad giving `padAmount` was taken by some car and the local tank now
    // reads `tank`. The pickup is the local car's when the tank rose above the
    // last known amount; true when it was counted.
    bool pickup(float tank, float padAmount);

    double boostUsed() const { return boostUsed_; }
    double collected() const { return collected_; }
    double overfill() const { return overfill_; }
    std::int32_t bigPads() const { return bigPads_; }
    std::int32_t smallPads() const { return smallPads_; }
    double playSeconds() const;
    // Per minute and shares of play time; 0 over no play time.
    double boostPerMinute() const;
    double emptyPercent() const;
    double fullPercent() const;
    double averageBoost() const;

    // The row of this match, ended at `endedSeconds` (UTC).
    GameRow row(std::int64_t endedSeconds, GameMode mode, bool won) const;

    // A pad giving more than this is a big one.
    static constexpr float kSmallPadAmount = 12.0f;

private:
    double lastKnownTank_ = 0.0;  // the last sample's reading, or the last counted pickup's
    bool hasSample_ = false;
    float previousTank_ = 0.0f;
    std::int64_t previousTicks_ = 0;

    std::int64_t playTicks_ = 0;
    std::int64_t emptyTicks_ = 0;
    std::int64_t fullTicks_ = 0;
    double tankTicks_ = 0.0;  // the tank-time integral, tank x ticks
    double boostUsed_ = 0.0;
    double collected_ = 0.0;
    double overfill_ = 0.0;
    std::int32_t bigPads_ = 0;
    std::int32_t smallPads_ = 0;
};

}  // namespace Trends
