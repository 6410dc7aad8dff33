#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Velmora::Sim {

// A new folder under the system's temporary folder that only this user may
// enter, named PREFIX-<16 random hex digits> so that no one can make it
// first: a scenario's or a check run's own. Empty with `problem` set when
// none can be made.
std::optional<std::filesystem::path> newPrivateFolder(std::string_view prefix, std::string& problem);

}  // namespace Velmora::Sim
