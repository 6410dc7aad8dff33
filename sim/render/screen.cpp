// Placeholder until the renderer lands: frames run the drawables only.
#include "sim/render/screen.h"

namespace Velmora::Sim {

struct Screen::State {};

Screen::Screen(int, int) : state_(new State) {}
Screen::~Screen() { delete state_; }
void Screen::setPointer(float, float) {}
void Screen::setButton(bool) {}
void Screen::frame(Host::HostState& host, Plugin::PluginSettingsWindow*, const std::string&) { host.renderFrame(); }
std::vector<std::string> Screen::pageTexts(Plugin::PluginSettingsWindow&, const std::string&) { return {}; }
std::string Screen::screenshot(Host::HostState&, Plugin::PluginSettingsWindow*, const std::string&,
                               const std::string&) {
    return "screenshots are not available yet";
}

}  // namespace Velmora::Sim
