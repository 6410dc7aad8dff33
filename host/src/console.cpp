#include "velmora/host.h"

namespace Velmora::Host {

void Console::write(std::string_view line) {
    lines_.emplace_back(line);
    ++written_;
    if (lines_.size() > kKeptLines) {
        lines_.pop_front();
    }
    if (sink_) {
        sink_(lines_.back());
    }
}

}  // namespace Velmora::Host
