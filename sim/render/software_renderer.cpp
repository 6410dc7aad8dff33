#include "sim/render/software_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <imgui.h>

#include "sim/platform/picture_memory.h"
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
    void* memory = Velmora::Sim::PictureMemory::allocate(bytes);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

template <class T>
void PictureAllocator<T>::deallocate(T* memory, std::size_t count) {
    if (count * sizeof(T) < kHugePage) {
        std::allocator<T>().deallocate(memory, count);
    } else {
        Velmora::Sim::PictureMemory::release(memory);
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

std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path) {
    if (state->pixels.empty()) {
        return "no picture has been made";
    }
    return writePngFile(path, state->width, state->height, reinterpret_cast<const unsigned char*>(state->pixels.data()),
                        state->width * 4, PngAlpha::Opaque);
}
