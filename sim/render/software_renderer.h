#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sim/render/picture_rect.h"

struct ImDrawData;

// Memory for a whole picture's pixels, on the system's huge pages where it
// gives them: touched a first time, millions of pixels would otherwise cost
// thousands of page faults.
template <class T>
struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(std::size_t count);
    void deallocate(T* memory, std::size_t count);
    // A pixel made without a value is left as it is (a vector's resize does
    // not zero millions of pixels that are about to be cleared or copied over).
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const PictureAllocator<U>&) const { return true; }
};
using PictureMemory = std::vector<std::uint32_t, PictureAllocator<std::uint32_t>>;

// Renderer backend of the host's Dear ImGui for pictures without a display:
// draws into RGBA pixels in memory (pixel_raster.h). Same shape as Dear
// ImGui's own backends: Init once per context, NewFrame before
// ImGui::NewFrame, RenderDrawData after ImGui::Render, Shutdown before the
// context goes. A window can show the pixels by copying them to a texture.

struct SoftwareRendererState {
    int width = 0;
    int height = 0;
    // RGBA, 8 bits a channel in this byte order, rows from the top, no padding.
    PictureMemory pixels;
    // Background of the picture where nothing else is drawn, as a pixel (opaque black).
    std::uint32_t clearColor = 0xff000000u;
    // A picture that every frame starts from instead of the clear colour, when not empty.
    PictureMemory backdrop;
    // The font atlas's opacity, as last uploaded; empty until the next NewFrame after a change.
    std::vector<unsigned char> fontAlpha;
    int fontWidth = 0;
    int fontHeight = 0;
    std::uint64_t fontUploads = 0;  // how many times the atlas was taken: its pixels may differ each time
    // What the picture was last drawn from, by tiles (SoftwareRenderer_ChangedRects).
    std::vector<std::uint64_t> tileDigests;
    std::uint64_t pictureDigest = 0;  // the size, atlas, backdrop and place of the screen
    bool tilesKnown = false;
};

// Sizes the picture and binds the state to the current context. False (and
// nothing bound) for a size of no pixels.
bool SoftwareRenderer_Init(SoftwareRendererState* state, int width, int height);
void SoftwareRenderer_Shutdown(SoftwareRendererState* state);
// Takes the font atlas when it has not been taken yet.
void SoftwareRenderer_NewFrame();
// The atlas has changed (fonts added): takes it again at the next NewFrame.
void SoftwareRenderer_InvalidateFonts();
// Clears the picture (or puts the backdrop back) and draws the frame's draw
// data into it; the pixels are complete when this returns.
void SoftwareRenderer_RenderDrawData(SoftwareRendererState* state, ImDrawData* drawData);
// Draws that draw data over the clear colour once and keeps the pixels as the
// backdrop of the frames that follow: what never changes is rasterised once
// and then only copied. After NewFrame: the atlas must be there.
void SoftwareRenderer_SetBackdrop(SoftwareRendererState* state, ImDrawData* drawData);
bool SoftwareRenderer_HasBackdrop(const SoftwareRendererState* state);
// A 64-bit digest of everything that RenderDrawData would draw from that draw
// data into this state's picture: the picture's size, the atlas taken, the
// place of the screen in the picture and every command, vertex and index.
// Two frames with the same fingerprint draw the same pixels; telling them
// apart costs a pass over the draw data's bytes, a small fraction of drawing them.
std::uint64_t SoftwareRenderer_Fingerprint(const SoftwareRendererState* state, const ImDrawData* drawData);
// Where the picture drawn from this draw data would differ from the one drawn
// last (by RenderDrawDataIn after the last call): a few rectangles covering
// every tile of the picture that a triangle, its clip rectangle or colours
// reach differently, in draw order; the whole picture the first time, and
// after a change of size, atlas, backdrop or the screen's place. Empty when
// nothing changed. The caller then draws them with RenderDrawDataIn.
std::vector<PictureRect> SoftwareRenderer_ChangedRects(SoftwareRendererState* state, const ImDrawData* drawData);
// Draws the draw data within those rectangles only (the backdrop or the clear
// colour first), leaving the rest of the picture as it is: the same pixels as
// RenderDrawData, at the cost of the rectangles.
void SoftwareRenderer_RenderDrawDataIn(SoftwareRendererState* state, ImDrawData* drawData,
                                       const std::vector<PictureRect>& rects);
// Writes the picture as PNG (opaque: the clear colour is). Empty on success, else the reason.
std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path);
// The same with `over` drawn over the picture in what is written, the picture
// itself left as it is (the pointer in a picture of a window, which shows its own).
std::string SoftwareRenderer_WritePngWith(const SoftwareRendererState* state, const ImDrawData* over,
                                          const std::string& path);
