// The pad counter of docs/sdk-reference.md, "Whose event is it": it counts the pads the
// local car takes, and no other car's. Its scenarios are the package's CTest tests.
#include <string>

#include "velmora/plugin.h"
#include "velmora/plugin_entry.h"

class PadCounter final : public Velmora::Plugin::VelmoraPlugin {
public:
    void onLoad() override {
        // Every input tick, whichever car's: the local tank as it stands before any pad of this tick.
        gameWrapperPtr->HookEvent("Function TAGame.Car_TA.SetVehicleInput",
                                  [this](const std::string&) { lastTank_ = tankOf(gameWrapperPtr->GetLocalCar()); });
        // Every car's pickups. The caller is the pad; nothing in the event names the car that took it.
        gameWrapperPtr->HookEventWithCallerPost<ActorWrapper>(
            "Function TAGame.VehiclePickup_TA.EventPickedUp", [this](ActorWrapper caller, void*, const std::string&) {
                const BoostPickupWrapper pad(caller.memory_address);
                const float tank = tankOf(gameWrapperPtr->GetLocalCar());
                if (!pad || !(tank > lastTank_)) return;  // the local tank did not rise: not ours
                lastTank_ = tank;                         // a second pad in this tick must raise it again
                if (pad.GetBoostAmount() > 12.0f) {
                    cvarManagerPtr->log("big pads: " + std::to_string(++bigPads_));
                } else {
                    cvarManagerPtr->log("small pads: " + std::to_string(++smallPads_));
                }
            });
    }

private:
    static float tankOf(const CarWrapper& car) {
        if (!car) return 0.0f;
        const BoostWrapper boost = car.GetBoostComponent();
        return boost ? boost.GetCurrentBoostAmount() : 0.0f;
    }

    float lastTank_ = 0.0f;
    int bigPads_ = 0;
    int smallPads_ = 0;
};

// The version velmora_add_plugin was given.
VELMORA_PLUGIN(PadCounter, "Pad Counter");
