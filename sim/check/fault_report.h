#pragma once

// What `velmora-sim check` hands back for a fault: the shrunk sequence as a
// scenario file, DIR/KIND-N.scenario, whose first line says what it shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/check/child_run.h"

namespace Velmora::Sim::Check {

// `# velmora-sim check: KIND: SUMMARY (seed N)`.
std::string faultComment(const Fault& fault, std::uint64_t seed);

// The kind a replay file's first line names; nothing when it names none.
std::optional<std::string> kindOfComment(const std::string& firstLine);

// Writes the comment and `lines` as DIR/KIND-N.scenario, N the first number
// free (DIR is made when missing); never replaces a file. The path written,
// or empty with `problem` set.
std::string writeFaultScenario(const std::string& folder, const Fault& fault, std::uint64_t seed,
                               const std::vector<std::string>& lines, std::string& problem);

}  // namespace Velmora::Sim::Check
