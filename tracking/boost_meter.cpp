#include "plugin/Quellix.h"

#include <chrono>

namespace {

// The system's wall clock in 100 ns ticks since 1970-01-01 00:00 UTC. Not
// monotonic: a change of the system time moves it, and with it a burst's length.
std::int64_t systemTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void Quellix::onBoostActivationChanged(const std::string&) {
    if (!gameWrapperPtr->IsInOnlineGame()) {
        return;
    }
    BoostWrapper boost = localBoostComponent();
    if (!boost || !boost.CanActivate()) {
        return;
    }
    // The game raises the event twice per change: only every second one acts.
    if (!activationArmed) {
        activationArmed = true;
        return;
    }
    activationArmed = false;
    if (notBoosting) {
        boostStartTicks = systemTicks();
        cvarManagerPtr->log("Boosting.....");
        notBoosting = false;
    } else {
        closeBoostBurst();
        cvarManagerPtr->log("Not Boosting/ Boosting has ended....");
        notBoosting = true;
    }
}

void Quellix::checkEmptyTank() {
    BoostWrapper boost = localBoostComponent();
    if (!boost) {
        return;
    }
    if (!gameWrapperPtr->IsInOnlineGame() && !gameWrapperPtr->IsInFreeplay()) {
        return;
    }
    // An empty tank ends the burst without an activation event.
    if (lastBoostAmount == 0.0f && !notBoosting) {
        closeBoostBurst();
        notBoosting = true;
    }
}

void Quellix::onCountdown() {
    notBoosting = true;
}

void Quellix::closeBoostBurst() {
    BoostWrapper boost = localBoostComponent();
    if (!boost) {
        return;
    }
    const float rate = boost.GetBoostConsumptionRate();
    const std::int64_t now = systemTicks();
    const double seconds = static_cast<double>(now - boostStartTicks) / 10'000'000.0;
    lastBurstBoostUsed = static_cast<double>(rate) * seconds * 100.0;
    // Every burst counts at least a tap's worth.
    if (lastBurstBoostUsed < 3.0) {
        lastBurstBoostUsed = 3.0;
    }
    if (gameWrapperPtr->IsInOnlineGame() || gameWrapperPtr->IsInFreeplay()) {
        currentGame.boostUsed += lastBurstBoostUsed;
    }
}
