/*
 * Defines out of line the defaulted constructors, destructor and assignments of VelmoraPlugin, its
 * empty onLoad and onUnload, and the defaulted destructor of PluginSettingsWindow.
 */
#include "velmora/plugin.h"

namespace Velmora::Plugin {

VelmoraPlugin::VelmoraPlugin() = default;
VelmoraPlugin::VelmoraPlugin(const VelmoraPlugin&) = default;
VelmoraPlugin::VelmoraPlugin(VelmoraPlugin&&) noexcept = default;
VelmoraPlugin::~VelmoraPlugin() = default;
VelmoraPlugin& VelmoraPlugin::operator=(const VelmoraPlugin&) = default;
VelmoraPlugin& VelmoraPlugin::operator=(VelmoraPlugin&&) noexcept = default;

void VelmoraPlugin::onLoad() {}
void VelmoraPlugin::onUnload() {}

PluginSettingsWindow::~PluginSettingsWindow() = default;

}  // namespace Velmora::Plugin
