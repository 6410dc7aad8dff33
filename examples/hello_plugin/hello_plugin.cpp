// The smallest plug-in that shows every part: a console line at load, a hook,
// a settings variable, a drawable and a one-line settings page.
#include <imgui.h>

#include <string>

#include "velmora/plugin.h"
#include "velmora/plugin_entry.h"

class HelloPlugin final : public Velmora::Plugin::VelmoraPlugin, public Velmora::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerPtr->log("Hello from HelloPlugin");
        // The variable belongs to the host: the drawable looks it up each frame
        // rather than keeping the wrapper.
        cvarManagerPtr->registerCvar("hello_greeting", "Hello", "What the overlay line starts with");
        gameWrapperPtr->HookEvent("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState",
                                  [this](const std::string&) {
                                      ++matchesStarted_;
                                      cvarManagerPtr->log("HelloPlugin saw match " + std::to_string(matchesStarted_));
                                  });
        gameWrapperPtr->RegisterDrawable([this](CanvasWrapper canvas) { draw(canvas); });
    }

    void onUnload() override { cvarManagerPtr->log("Goodbye from HelloPlugin"); }

    std::string settingsPageTitle() override { return "Hello"; }

    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

    void drawSettingsPage() override { ImGui::Text("Matches seen since load: %d", matchesStarted_); }

private:
    void draw(CanvasWrapper canvas) {
        const CVarWrapper greeting = cvarManagerPtr->getCvar("hello_greeting");
        if (!greeting) return;
        // Right of the host's settings window (x 40..1180, y 40..820), under the
        // game view's clock: pictures and live show it while the window is open.
        canvas.SetPosition(Vector2F{1200.0f, 120.0f});
        canvas.SetColor(LinearColor{255.0f, 255.0f, 255.0f, 255.0f});
        canvas.DrawString(greeting.getStringValue() + ", matches seen: " + std::to_string(matchesStarted_), 2.0f, 2.0f);
    }

    int matchesStarted_ = 0;
};

// Its version is the one velmora_add_plugin gives (CMakeLists.txt): the record and a DLL's resource agree.
VELMORA_PLUGIN(HelloPlugin, "Hello Plugin");
