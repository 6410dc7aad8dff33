#include "sim/platform/picture_memory.h"

#include <malloc.h>

namespace Velmora::Sim::PictureMemory {

void* allocate(std::size_t bytes) noexcept {
    // Large pages need a privilege users rarely have: ordinary pages, aligned alike.
    return _aligned_malloc(bytes, std::size_t{2} << 20);
}

void release(void* memory) noexcept {
    _aligned_free(memory);
}

}  // namespace Velmora::Sim::PictureMemory
