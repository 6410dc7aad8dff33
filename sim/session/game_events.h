/*
 * Holds the ids of the eight events the game raises itself, each interned from its full function
 * name into an event bus once. Callers keep the returned struct and compare raised ids against its
 * fields.
 */
#pragma once

#include "velmora/host.h"

namespace Velmora::Sim {

// The events the game raises itself, by the names the game gives them, interned once.
struct GameEvents {
    Host::EventId mainMenu;
    Host::EventId matchStart;
    Host::EventId countdown;
    Host::EventId matchEnd;
    Host::EventId vehicleInput;
    Host::EventId boostActivation;
    Host::EventId padPickedUp;
    Host::EventId statEvent;

    static GameEvents internIn(Host::EventBus& events) {
        // The braced list fills the fields in their declared order, so moving a field or a name
        // pairs an id with the wrong event.
        return GameEvents{
            events.intern("Function TAGame.GFxData_MainMenu_TA.MainMenuAdded"),
            events.intern("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState"),
            events.intern("Function GameEvent_Soccar_TA.Countdown.BeginState"),
            events.intern("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded"),
            events.intern("Function TAGame.Car_TA.SetVehicleInput"),
            events.intern("Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged"),
            events.intern("Function TAGame.VehiclePickup_TA.EventPickedUp"),
            events.intern("Function TAGame.GFxHUD_TA.HandleStatEvent"),
        };
    }
};

}  // namespace Velmora::Sim
