// A plug-in whose scenarios are the package's CTest tests: it logs each match start.
#include <string>

#include "velmora/plugin.h"
#include "velmora/plugin_entry.h"

class CountingPlugin final : public Velmora::Plugin::VelmoraPlugin {
public:
    void onLoad() override {
        gameWrapperPtr->HookEvent("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState",
                                  [this](const std::string&) { cvarManagerPtr->log("match " + std::to_string(++matches_)); });
    }

private:
    int matches_ = 0;
};

VELMORA_PLUGIN(CountingPlugin, "Counting Plugin", "0.1");
