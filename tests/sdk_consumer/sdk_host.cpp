// A host program built with Velmora::sdk alone: pluginsdk and the plug-in base
// classes come with it (no undefined VelmoraPlugin symbols), and a type query
// finds the settings-window side of a plug-in object.
#include <iostream>
#include <memory>
#include <string>

#include "velmora/host.h"
#include "velmora/plugin.h"

namespace {

class Greeter final : public Velmora::Plugin::VelmoraPlugin, public Velmora::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerPtr->log("loaded");
        gameWrapperPtr->HookEvent("Function TAGame.Car_TA.SetVehicleInput",
                                  [this](const std::string& name) { cvarManagerPtr->log("hooked " + name); });
    }
    void drawSettingsPage() override {}
    std::string settingsPageTitle() override { return "Greeter"; }
    void useGuiContext(Velmora::Plugin::GuiContextHandle) override {}
};

}  // namespace

int main() {
    Velmora::Host::HostState host;
    std::shared_ptr<Velmora::Plugin::VelmoraPlugin> plugin = std::make_shared<Greeter>();
    const Velmora::Host::OwnerId owner = host.newOwner();
    plugin->cvarManagerPtr = host.cvarManagerFor(owner);
    plugin->gameWrapperPtr = host.gameWrapperFor(owner);
    plugin->onLoad();
    host.events.fire("Function TAGame.Car_TA.SetVehicleInput");
    plugin->onUnload();
    host.removeRegistrationsOf(owner);

    const auto page = std::dynamic_pointer_cast<Velmora::Plugin::PluginSettingsWindow>(plugin);
    std::cout << "page: " << (page ? page->settingsPageTitle() : std::string("none")) << '\n';
    for (const std::string& line : host.console.lines()) std::cout << line << '\n';
    return 0;
}
