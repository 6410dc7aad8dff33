/*
 * Exports the Quellix plug-in to the host: a lazily created single instance behind getPlugin, its
 * release in deleteMe, and the descriptor table that names both functions. On load, the instance
 * publishes its console manager for logging and registers its settings variables. It then hooks
 * game events and the canvas drawer to its tracking and overlay methods.
 */
#include "plugin/Quellix.h"

#include <imgui.h>

#include "plugin/logging.h"
#include "velmora/export.h"

// Declared in this order so that, at library unload, globalCvarManager is
// released before pluginInstance.
static std::shared_ptr<Velmora::Plugin::VelmoraPlugin> pluginInstance;
// Read by logToConsole and empty until onLoad assigns it.
std::shared_ptr<CVarManagerWrapper> globalCvarManager;

VELMORA_PLUGIN_EXPORT std::shared_ptr<Velmora::Plugin::VelmoraPlugin>* getPlugin() {
    if (!pluginInstance) {
        // Repeated calls return the same instance until deleteMe empties the pointer.
        pluginInstance = std::make_shared<Quellix>();
    }
    // The host receives the address of the static pointer itself, not a copy, so it sees the
    // pointer become empty after deleteMe.
    return &pluginInstance;
}

VELMORA_PLUGIN_EXPORT void deleteMe() {
    if (!pluginInstance) {
        return;
    }
    // Empty the global first: the object's destructor must never find itself still published.
    std::shared_ptr<Velmora::Plugin::VelmoraPlugin> released = std::move(pluginInstance);
    released.reset();
}

VELMORA_PLUGIN_EXPORT const Velmora::Plugin::PluginExports exports = {
    Velmora::Plugin::kHostApiVersion,
    0,
    __FILE__,
    "Quellix",
    "Tracks Boost",
    "1.0.0.721",
    1,
    0,
    &getPlugin,
    &deleteMe,
};

void Quellix::onLoad() {
    // Set first, so that logToConsole works in everything onLoad calls after this point.
    globalCvarManager = cvarManagerPtr;
    cvarManagerPtr->log("Quellix loaded!!");
    registerSettings();

    // Each callback captures the raw this pointer and forwards the event to a member handler in
    // the tracking, stats or overlay code.
    gameWrapperPtr->HookEventWithCallerPost<ServerWrapper>(
        "Function TAGame.GFxHUD_TA.HandleStatEvent",
        [this](ServerWrapper caller, void* params, const std::string& eventName) {
            onStatEvent(caller, params, eventName);
        });
    gameWrapperPtr->HookEvent("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState",
                              [this](const std::string&) { onGameStart(); });
    gameWrapperPtr->HookEventWithCallerPost<ActorWrapper>(
        "Function TAGame.VehiclePickup_TA.EventPickedUp",
        [this](ActorWrapper caller, void*, const std::string&) { onPadPickup(caller); });
    gameWrapperPtr->HookEvent("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded",
                              [this](const std::string& eventName) { onMatchEnded(eventName); });
    gameWrapperPtr->HookEvent("Function TAGame.GFxData_MainMenu_TA.MainMenuAdded",
                              [this](const std::string& eventName) { onMainMenuAdded(eventName); });
    gameWrapperPtr->HookEvent("Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged",
                              [this](const std::string& eventName) { onBoostActivationChanged(eventName); });
    gameWrapperPtr->HookEvent("Function GameEvent_Soccar_TA.Countdown.BeginState",
                              [this](const std::string&) { onCountdown(); });
    gameWrapperPtr->HookEvent("Function TAGame.Car_TA.SetVehicleInput",
                              [this](const std::string&) { onVehicleInput(); });

    gameWrapperPtr->RegisterDrawable([this](CanvasWrapper canvas) { renderOverlay(canvas); });
}

void Quellix::onUnload() {
    cvarManagerPtr->log("Quellix Out!");
}

std::string Quellix::settingsPageTitle() {
    return "Quellix";
}

void Quellix::useGuiContext(Velmora::Plugin::GuiContextHandle context) {
    // Dear ImGui keeps its current context per library, so the host's context must be installed
    // here before the settings page draws with ImGui.
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
}
