#include "sim/platform/picture_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace Velmora::Sim::PictureMemory {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* allocate(std::size_t bytes) noexcept {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory != nullptr) ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it the memory is as good
    return memory;
}

void release(void* memory) noexcept {
    std::free(memory);
}

}  // namespace Velmora::Sim::PictureMemory
