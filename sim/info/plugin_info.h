#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim/loader/plugin_loader.h"
#include "velmora/host.h"

namespace Velmora::Sim {

// Describes a loaded plug-in as the host sees it: its published record, the
// settings page it offers, the console lines of its start (`consoleAtLoad`),
// the variables, hooks and drawables it registered.
void writePluginInfo(const LoadedPlugin& plugin, Host::HostState& host, const std::vector<std::string>& consoleAtLoad,
                     std::ostream& out);

}  // namespace Velmora::Sim
