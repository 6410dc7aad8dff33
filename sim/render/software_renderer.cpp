#include "sim/render/software_renderer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <imgui.h>

#include "sim/render/pixel_raster.h"
#include "sim/render/png_file.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

template <class T>
T* PictureAllocator<T>::allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) {
        return std::allocator<T>().allocate(count);
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it the memory is as good
    return static_cast<T*>(memory);
}

template <class T>
void PictureAllocator<T>::deallocate(T* memory, std::size_t count) {
    if (count * sizeof(T) < kHugePage) {
        std::allocator<T>().deallocate(memory, count);
    } else {
        std::free(memory);
    }
}

template struct PictureAllocator<std::uint32_t>;

namespace {

SoftwareRendererState* boundState() {
    return ImGui::GetCurrentContext() ? static_cast<SoftwareRendererState*>(ImGui::GetIO().BackendRendererUserData)
                                      : nullptr;
}

void draw(SoftwareRendererState* state, const ImDrawData& drawData) {
    const PixelBuffer target{state->width, state->height, state->pixels.data()};
    AlphaTexture font;
    if (!state->fontAlpha.empty()) {
        font = AlphaTexture{static_cast<ImTextureID>(state), state->fontWidth, state->fontHeight, state->fontAlpha.data()};
    }
    rasterizeDrawData(drawData, target, font);
}

}  // namespace

bool SoftwareRenderer_Init(SoftwareRendererState* state, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    IM_ASSERT(io.BackendRendererUserData == nullptr && "a renderer backend is already bound");
    state->width = width;
    state->height = height;
    state->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), state->clearColor);
    state->backdrop.clear();
    state->fontAlpha.clear();
    io.BackendRendererUserData = state;
    io.BackendRendererName = "velmora_software";
    // Draw lists may pass 64K vertices (a long page): each command says where its vertices start.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

void SoftwareRenderer_Shutdown(SoftwareRendererState* state) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.BackendRendererUserData == state) {
        io.Fonts->SetTexID(nullptr);
        io.BackendRendererUserData = nullptr;
        io.BackendRendererName = nullptr;
        io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    }
    state->pixels = {};
    state->backdrop = {};
    state->fontAlpha = {};
}

void SoftwareRenderer_NewFrame() {
    SoftwareRendererState* state = boundState();
    IM_ASSERT(state != nullptr && "SoftwareRenderer_Init was not called");
    if (!state->fontAlpha.empty()) {
        return;
    }
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    if (alpha == nullptr || width <= 0 || height <= 0) {
        return;
    }
    state->fontAlpha.assign(alpha, alpha + static_cast<std::ptrdiff_t>(width) * height);
    state->fontWidth = width;
    state->fontHeight = height;
    ++state->fontUploads;
    atlas.SetTexID(static_cast<ImTextureID>(state));
}

void SoftwareRenderer_InvalidateFonts() {
    if (SoftwareRendererState* state = boundState()) {
        state->fontAlpha.clear();
    }
}

void SoftwareRenderer_RenderDrawData(SoftwareRendererState* state, ImDrawData* drawData) {
    if (state->backdrop.size() == state->pixels.size()) {
        std::memcpy(state->pixels.data(), state->backdrop.data(), state->pixels.size() * sizeof(std::uint32_t));
    } else {
        std::fill(state->pixels.begin(), state->pixels.end(), state->clearColor);
    }
    draw(state, *drawData);
}

void SoftwareRenderer_SetBackdrop(SoftwareRendererState* state, ImDrawData* drawData) {
    state->backdrop.clear();
    std::fill(state->pixels.begin(), state->pixels.end(), state->clearColor);
    draw(state, *drawData);
    state->backdrop = state->pixels;
}

bool SoftwareRenderer_HasBackdrop(const SoftwareRendererState* state) {
    return !state->backdrop.empty();
}

namespace {

// Folds bytes into four lanes of a multiply-and-rotate hash, eight bytes a
// lane at a time, so that the lanes' multiplications overlap.
class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 32 <= size; i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word = 0;
                std::memcpy(&word, bytes + i + 8 * lane, 8);
                mix(lanes_[lane], word);
            }
        }
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            mix(lanes_[0], word);
        }
        std::uint64_t tail = 0;
        if (size > i) std::memcpy(&tail, bytes + i, size - i);
        // The length too: a shorter buffer is not the longer one's start.
        mix(lanes_[1], tail ^ (std::uint64_t{size} << 56));
    }
    template <class T>
    void addValue(const T& value) {
        add(&value, sizeof value);
    }
    std::uint64_t value() const {
        std::uint64_t h = 0;
        for (std::uint64_t lane : lanes_) mix(h, lane);
        return h;
    }

private:
    static void mix(std::uint64_t& lane, std::uint64_t word) {
        lane = (lane ^ word) * 0x9E3779B97F4A7C15u;
        lane ^= lane >> 29;
    }
    std::uint64_t lanes_[4] = {1, 2, 3, 4};
};

}  // namespace

std::uint64_t SoftwareRenderer_Fingerprint(const SoftwareRendererState* state, const ImDrawData* drawData) {
    Digest digest;
    digest.addValue(state->width);
    digest.addValue(state->height);
    digest.addValue(state->fontUploads);
    digest.addValue(SoftwareRenderer_HasBackdrop(state));
    digest.addValue(drawData->DisplayPos.x);
    digest.addValue(drawData->DisplayPos.y);
    digest.addValue(drawData->DisplaySize.x);
    digest.addValue(drawData->DisplaySize.y);
    digest.addValue(drawData->FramebufferScale.x);
    digest.addValue(drawData->FramebufferScale.y);
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList& list = *drawData->CmdLists[n];
        digest.add(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        digest.add(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        // Field by field: a command's padding is not its content.
        for (const ImDrawCmd& command : list.CmdBuffer) {
            digest.addValue(command.ClipRect);
            digest.addValue(command.TextureId);
            digest.addValue(command.VtxOffset);
            digest.addValue(command.IdxOffset);
            digest.addValue(command.ElemCount);
            digest.addValue(command.UserCallback);
        }
    }
    return digest.value();
}

std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path) {
    if (state->pixels.empty()) {
        return "no picture has been made";
    }
    return writePngFile(path, state->width, state->height, reinterpret_cast<const unsigned char*>(state->pixels.data()),
                        state->width * 4, PngAlpha::Opaque);
}
