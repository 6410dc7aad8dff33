#include <cstring>

#include "plugin/Quellix.h"
#include "plugin/logging.h"

namespace {
// A pad that gives more than this is a big pad.
constexpr float kSmallPadAmount = 12.0f;
}  // namespace

float Quellix::readLocalBoostAmount() {
    if (!gameWrapperPtr->IsInOnlineGame() && !gameWrapperPtr->IsInFreeplay()) {
        return 0.0f;
    }
    BoostWrapper boost = localBoostComponent();
    if (!boost) {
        return 0.0f;
    }
    return boost.GetCurrentBoostAmount();
}

BoostWrapper Quellix::localBoostComponent() {
    CarWrapper car = gameWrapperPtr->GetLocalCar();
    if (!car) {
        return BoostWrapper();
    }
    return car.GetBoostComponent();
}

void Quellix::onGameStart() {
    cvarManagerPtr->log("Match Has Started");
    lastBoostAmount = 0.0f;
    lastBurstBoostUsed = 0.0;
    // The countdown that follows puts the timing at rest.
    notBoosting = false;
    currentGame.smallPads = 0;
    currentGame.bigPads = 0;
    currentGame.boostUsed = 0.0;
    currentGame.result = ' ';
}

void Quellix::onVehicleInput() {
    lastBoostAmount = readLocalBoostAmount();
    checkEmptyTank();
}

void Quellix::onPadPickup(ActorWrapper caller) {
    BoostPickupWrapper pad(caller.memory_address);
    // Every car's pickup raises this event: only a rise of the local tank since
    // the last input tick says the local car took it.
    if (!(readLocalBoostAmount() > lastBoostAmount)) {
        return;
    }
    if (pad.GetBoostAmount() > kSmallPadAmount) {
        ++currentGame.bigPads;
    } else {
        ++currentGame.smallPads;
    }
}

void Quellix::onStatEvent(ServerWrapper, void* params, const std::string&) {
    // The parameter block starts with the player's PRI and then the stat event.
    std::uintptr_t words[2];
    std::memcpy(words, params, sizeof words);
    StatEventWrapper statEvent(words[1]);
    if (statEvent.GetEventName() == "Win") {
        currentGame.result = 'W';
        logToConsole("YOU WON THE GAME!");
    }
}
