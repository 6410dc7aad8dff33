// A plug-in whose object cannot be made: VELMORA_PLUGIN's getPlugin keeps the
// exception inside the library and hands the host an empty pointer.
#include <stdexcept>

#include "velmora/plugin.h"
#include "velmora/plugin_entry.h"

class ThrowingPlugin final : public Velmora::Plugin::VelmoraPlugin {
public:
    ThrowingPlugin() { throw std::runtime_error("no object today"); }
};

VELMORA_PLUGIN(ThrowingPlugin, "Throwing Plugin", "0.1");
