/*
 * Builds one match's boost figures from tank readings. sample is called at each input event with
 * the tank and a tick time at 10,000,000 ticks a second. It adds any drop since the last known
 * reading to boost used. When two consecutive samples are at most a second apart, it credits the
 * gap, weighted by the earlier sample's tank, to play, empty, full and tank-time totals. pickup
 * counts a rise as collected boost and counts the pad. row turns the totals into a GameRow.
 */
#include "match_figures.h"

#include <algorithm>

namespace Trends {
namespace {

constexpr double kTicksPerSecond = 10'000'000.0;

// The part as a percentage of the whole; 0 when there is no play time.
double share(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

void MatchFigures::sample(float tank, std::int64_t ticks) {
    boostUsed_ += std::max(0.0, lastKnownTank_ - tank);
    if (hasSample_) {
        const std::int64_t gap = ticks - previousTicks_;
        if (gap > 0 && gap <= kLongestCountedGapTicks) {
            playTicks_ += gap;
            if (previousTank_ <= 0.0f) emptyTicks_ += gap;
            if (previousTank_ >= 100.0f) fullTicks_ += gap;
            // The earlier reading is taken to hold over the whole gap, a step integral.
            tankTicks_ += static_cast<double>(previousTank_) * static_cast<double>(gap);
        }
    }
    hasSample_ = true;
    previousTank_ = tank;
    previousTicks_ = ticks;
    lastKnownTank_ = tank;
}

bool MatchFigures::pickup(float tank, float padAmount) {
    // The negated test also rejects NaN. A tank that did not rise means the pad went to another
    // car.
    if (!(tank > lastKnownTank_)) return false;
    const double gain = tank - lastKnownTank_;
    collected_ += gain;
    // Overfill is what the pad gave beyond the rise: a 100-unit pad that raises the tank by 30
    // adds 70.
    overfill_ += std::max(0.0, padAmount - gain);
    if (padAmount > kSmallPadAmount) {
        ++bigPads_;
    } else {
        ++smallPads_;
    }
    // Later drops are measured from the tank after the pickup.
    lastKnownTank_ = tank;
    return true;
}

double MatchFigures::playSeconds() const {
    return static_cast<double>(playTicks_) / kTicksPerSecond;
}

double MatchFigures::boostPerMinute() const {
    return playTicks_ > 0 ? boostUsed_ / (playSeconds() / 60.0) : 0.0;
}

double MatchFigures::emptyPercent() const {
    return share(emptyTicks_, playTicks_);
}

double MatchFigures::fullPercent() const {
    return share(fullTicks_, playTicks_);
}

double MatchFigures::averageBoost() const {
    return playTicks_ > 0 ? tankTicks_ / static_cast<double>(playTicks_) : 0.0;
}

GameRow MatchFigures::row(std::int64_t endedSeconds, GameMode mode, bool won) const {
    GameRow row;
    row.endedSeconds = endedSeconds;
    row.mode = mode;
    row.won = won;
    row.figures[DurationS] = toThousandths(playSeconds());
    row.figures[BoostUsed] = toThousandths(boostUsed_);
    row.figures[Bpm] = toThousandths(boostPerMinute());
    row.figures[Collected] = toThousandths(collected_);
    row.figures[Overfill] = toThousandths(overfill_);
    row.figures[EmptyPct] = toThousandths(emptyPercent());
    row.figures[FullPct] = toThousandths(fullPercent());
    row.figures[AvgBoost] = toThousandths(averageBoost());
    row.figures[BigPads] = bigPads_;
    row.figures[SmallPads] = smallPads_;
    return row;
}

}  // namespace Trends
