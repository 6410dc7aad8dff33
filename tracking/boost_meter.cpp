#include "plugin/Quellix.h"
#include "velmora/wall_clock.h"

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
        boostStartTicks = Velmora::wallClockTicks();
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
    const std::int64_t now = Velmora::wallClockTicks();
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
