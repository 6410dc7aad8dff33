#pragma once

// Copying one file of a user's folder into another folder, for `velmora-sim
// test`'s NAME.files: only a regular file is copied, never through a link at
// its own name and never waiting on a fifo or a device; its holes stay holes
// where the system can tell them (a sparse file of 2 GiB holding 4 KiB takes
// 4 KiB again), and no more than a given amount of data is copied. One file
// per system implements it.

#include <cstdint>
#include <string>

namespace Velmora::Sim::Platform {

// Copies the file at `from` to `to`, made new (nothing may stand there).
// Returns an empty text, or what went wrong in words that follow the file's
// name: "is a fifo", "holds more than 1024 MiB of data", "cannot be read: ...".
// `dataBytes` is increased by the bytes of data copied, and the copy stops once
// it would pass `mostDataBytes` (a partly written `to` is left for the caller
// to remove with its folder).
std::string copyRegularFile(const std::string& from, const std::string& to, std::uint64_t mostDataBytes,
                            std::uint64_t& dataBytes);

}  // namespace Velmora::Sim::Platform
