#include "velmora/host.h"

namespace Velmora::Host {

void Console::write(std::string_view line) {
    lines_.emplace_back(line);
    if (sink_) {
        sink_(lines_.back());
    }
}

}  // namespace Velmora::Host
