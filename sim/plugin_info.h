#pragma once

#include <ostream>

#include "sim/plugin_loader.h"
#include "velmora/host.h"

namespace Velmora::Sim {

// Describes a loaded plug-in as the host sees it: its published record, the
// settings page it offers, the variables, hooks and drawables it registered.
void writePluginInfo(const LoadedPlugin& plugin, Host::HostState& host, std::ostream& out);

}  // namespace Velmora::Sim
