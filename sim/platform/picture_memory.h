#pragma once

// Memory for large pictures (a screen of 1920 x 1080 is 8 MB): in huge pages
// where the system gives them, which makes a frame's writes cheaper.

#include <cstddef>

namespace Velmora::Sim::PictureMemory {

// `bytes` of memory aligned to 2 MiB, or null. Give it back with release().
void* allocate(std::size_t bytes) noexcept;
void release(void* memory) noexcept;

}  // namespace Velmora::Sim::PictureMemory
