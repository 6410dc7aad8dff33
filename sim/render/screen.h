#pragma once

#include <string>
#include <vector>

#include "velmora/host.h"
#include "velmora/plugin.h"

namespace Velmora::Sim {

// The host's screen: the game view with the canvas overlay and the host's
// settings window, which shows one plug-in's page. Pixels are made only when
// a picture is asked for; a plain frame runs headless.
class Screen {
public:
    Screen(int width = 1920, int height = 1080);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Pointer input as the next frame sees it (screen pixels, left button).
    void setPointer(float x, float y);
    void setButton(bool down);

    // One frame: every drawable of the host runs once on its canvas, then the
    // settings window is drawn with the page (when there is one).
    void frame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title);

    // The texts the page shows with every header and tree node open, one per line.
    std::vector<std::string> pageTexts(Plugin::PluginSettingsWindow& page, const std::string& title);

    // A picture of the game view with the overlay and the settings window open
    // on the page (both sections and the table open), as PNG. Empty on success,
    // else the reason.
    std::string screenshot(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                           const std::string& pngPath);

private:
    struct State;
    State* state_;
};

}  // namespace Velmora::Sim
