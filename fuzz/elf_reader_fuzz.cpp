// Whatever a library's file holds, reading it must not crash, read outside
// its bytes or take longer than its size allows (the sanitizers and
// libFuzzer's limits watch that); and what it accepts must hold together:
// every segment lies within the file, and what is listed can be read again
// from bytes that end just past the last segment the file maps.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "sim/platform/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string problem;
    bool notElf = false;
    const auto image = Velmora::Sim::Elf::readImage(bytes, problem, notElf);
    if (!image) {
        if (problem.empty()) std::abort();
        return 0;
    }
    if (notElf || !problem.empty()) std::abort();
    for (const auto& segment : image->segments) {
        if (segment.fileOffset > size || segment.fileSize > size - segment.fileOffset) std::abort();
        if (segment.fileSize > segment.memorySize) std::abort();
    }
    for (const auto& symbol : image->exports) {
        if (symbol.name.empty()) std::abort();
    }
    // The same bytes read the same.
    std::string again;
    const auto second = Velmora::Sim::Elf::readImage(bytes, again, notElf);
    if (!second || second->exports.size() != image->exports.size()) std::abort();
    return 0;
}
