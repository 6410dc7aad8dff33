/*
 * Draws Dear ImGui frames into a picture in memory and keeps state that spares redrawing. Large
 * pixel vectors come from PictureMemory and small ones from std::allocator. The state is bound
 * through the context's BackendRendererUserData, and NewFrame copies the font atlas into it. Each
 * render starts from the backdrop or the clear colour. Fingerprint digests a frame so an unchanged
 * one can be skipped. ChangedRects digests it tile by tile against the previous call, and
 * RenderDrawDataIn then redraws just the rectangles it returns.
 */
#include "sim/render/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <imgui.h>

#include "sim/platform/picture_memory.h"
#include "sim/render/pixel_raster.h"
#include "sim/render/png_file.h"

namespace {

// 2 << 20 is 2,097,152 bytes (2 MiB): buffers below this use std::allocator, and buffers of this
// size or more use PictureMemory.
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
        // PictureMemory reports failure with null, which becomes the std::bad_alloc an allocator
        // must throw.
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

template <class T>
void PictureAllocator<T>::deallocate(T* memory, std::size_t count) {
    // The same byte threshold applied to the same count picks the source that allocate used, so
    // callers must pass the count they allocated, as std::allocator already requires.
    if (count * sizeof(T) < kHugePage) {
        std::allocator<T>().deallocate(memory, count);
    } else {
        Velmora::Sim::PictureMemory::release(memory);
    }
}

// The members are defined in this file, so only the std::uint32_t instance, the one PictureMemory
// uses, exists for other files.
template struct PictureAllocator<std::uint32_t>;

namespace {

SoftwareRendererState* boundState() {
    // Null when no context is current, so InvalidateFonts can be called before any context exists.
    return ImGui::GetCurrentContext() ? static_cast<SoftwareRendererState*>(ImGui::GetIO().BackendRendererUserData)
                                      : nullptr;
}

void drawInto(const SoftwareRendererState* state, std::uint32_t* pixels, const ImDrawData& drawData,
              const PictureRect* within = nullptr) {
    const PixelBuffer target{state->width, state->height, pixels};
    AlphaTexture font;
    // The atlas's texture ID is the state pointer itself, the same value NewFrame gives SetTexID,
    // so commands that sample the atlas find this texture; with no atlas taken, font is left
    // default-made.
    if (!state->fontAlpha.empty()) {
        font = AlphaTexture{static_cast<ImTextureID>(const_cast<SoftwareRendererState*>(state)), state->fontWidth,
                            state->fontHeight, state->fontAlpha.data()};
    }
    rasterizeDrawData(drawData, target, font, within);
}

void draw(SoftwareRendererState* state, const ImDrawData& drawData, const PictureRect* within = nullptr) {
    drawInto(state, state->pixels.data(), drawData, within);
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
    // Made without a first value, then cleared once, with wide stores.
    state->pixels.clear();
    // The product is taken in size_t: 40000 by 60000 pixels is 2.4e9, past what an int holds.
    state->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    fillPixels(state->pixels.data(), state->pixels.size(), state->clearColor);
    state->backdrop.clear();
    state->fontAlpha.clear();
    // The next ChangedRects then reports the whole picture.
    state->tilesKnown = false;
    io.BackendRendererUserData = state;
    io.BackendRendererName = "velmora_software";
    // Draw lists may pass 64K vertices (a long page): each command says where its vertices start.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

void SoftwareRenderer_Shutdown(SoftwareRendererState* state) {
    ImGuiIO& io = ImGui::GetIO();
    // The binding is undone only when this state is the one bound, so shutting down another state
    // leaves the context's renderer alone; the buffers are emptied either way.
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
    // Once taken, the atlas is kept until InvalidateFonts clears it.
    if (!state->fontAlpha.empty()) {
        return;
    }
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    // An atlas with no pixels leaves fontAlpha empty, so it is tried again next frame and text
    // draws without a font until then.
    if (alpha == nullptr || width <= 0 || height <= 0) {
        return;
    }
    state->fontAlpha.assign(alpha, alpha + static_cast<std::ptrdiff_t>(width) * height);
    state->fontWidth = width;
    state->fontHeight = height;
    // The count feeds Fingerprint and the picture digest of ChangedRects, so a retaken atlas
    // counts as a change even when its size is the same.
    ++state->fontUploads;
    atlas.SetTexID(static_cast<ImTextureID>(state));
}

void SoftwareRenderer_InvalidateFonts() {
    if (SoftwareRendererState* state = boundState()) {
        state->fontAlpha.clear();
    }
}

void SoftwareRenderer_RenderDrawData(SoftwareRendererState* state, ImDrawData* drawData) {
    // A full render leaves the pixels out of step with the stored tile digests, so the next
    // ChangedRects reports everything.
    state->tilesKnown = false;
    // The backdrop counts only when its size matches the picture's; otherwise the clear colour is
    // used.
    if (state->backdrop.size() == state->pixels.size()) {
        std::memcpy(state->pixels.data(), state->backdrop.data(), state->pixels.size() * sizeof(std::uint32_t));
    } else {
        fillPixels(state->pixels.data(), state->pixels.size(), state->clearColor);
    }
    draw(state, *drawData);
}

void SoftwareRenderer_SetBackdrop(SoftwareRendererState* state, ImDrawData* drawData) {
    state->tilesKnown = false;
    // Emptied first, so the frame is drawn over the clear colour alone and not over the previous
    // backdrop.
    state->backdrop.clear();
    fillPixels(state->pixels.data(), state->pixels.size(), state->clearColor);
    draw(state, *drawData);
    state->backdrop.resize(state->pixels.size());
    std::memcpy(state->backdrop.data(), state->pixels.data(), state->pixels.size() * sizeof(std::uint32_t));
}

bool SoftwareRenderer_HasBackdrop(const SoftwareRendererState* state) {
    return !state->backdrop.empty();
}

namespace {

// Folds bytes into four lanes of a multiply-and-rotate hash, eight bytes a
// lane at a time, so that the lanes' multiplications overlap.
class Digest {
public:
    // Full 32-byte blocks go eight bytes to each lane, then whole 8-byte words into lane 0, then
    // the rest, zero-padded, into lane 1. For 45 bytes that is one block, one word (bytes 32 to
    // 39) and a 5-byte tail.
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
    // The four lanes are folded in order into a value starting at zero, so the same bytes on
    // different lanes give different results.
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
    // Different starting values keep the lanes from matching one another on equal input.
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
        // Whole vertex and index buffers are hashed, including any parts no command uses.
        digest.add(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        digest.add(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        // Field by field: a command's padding is not its content.
        for (const ImDrawCmd& command : list.CmdBuffer) {
            digest.addValue(command.ClipRect);
            digest.addValue(command.TextureId);
            digest.addValue(command.VtxOffset);
            digest.addValue(command.IdxOffset);
            digest.addValue(command.ElemCount);
            // The callback pointer is hashed as a value; what it would draw is not.
            digest.addValue(command.UserCallback);
        }
    }
    return digest.value();
}

namespace {

// The tiles that ChangedRects tells apart: a change is drawn again in whole tiles.
constexpr int kTileWidth = 128;
// With these tiles a 1000 by 600 picture has (1000 + 127) / 128 = 8 columns and (600 + 31) / 32 =
// 19 rows.
constexpr int kTileHeight = 32;

int wholePixel(float value) {
    constexpr float kFar = 1.0e7f;  // as the rasteriser holds far coordinates
    // A NaN fails the comparison and gives -1e7; other values are clamped to within 1e7 and
    // truncated toward zero, so 3.7 gives 3 and -3.7 gives -3.
    if (!(value >= -kFar)) return static_cast<int>(-kFar);
    return static_cast<int>(value > kFar ? kFar : value);
}

}  // namespace

// Each triangle's digest is mixed into every tile its widened bounding box meets, in draw order,
// so a change in order shows too. The tiles are compared with those of the previous call, and
// changed tiles are returned row by row as bands. Bands of equal span in successive rows are
// merged.
std::vector<PictureRect> SoftwareRenderer_ChangedRects(SoftwareRendererState* state, const ImDrawData* drawData) {
    const int width = state->width;
    const int height = state->height;
    const int columns = (width + kTileWidth - 1) / kTileWidth;
    const int rows = (height + kTileHeight - 1) / kTileHeight;
    Digest picture;
    picture.addValue(width);
    picture.addValue(height);
    picture.addValue(state->fontUploads);
    picture.addValue(SoftwareRenderer_HasBackdrop(state));
    // Unlike Fingerprint, this digest leaves out DisplaySize; only the offset and scale of the
    // screen in the picture go in.
    picture.addValue(drawData->DisplayPos);
    picture.addValue(drawData->FramebufferScale);
    std::vector<std::uint64_t> tiles(static_cast<std::size_t>(columns) * rows, 0);
    bool everywhere = false;  // something that is not a triangle: no tile can be told apart
    const ImVec2 origin = drawData->DisplayPos;
    const ImVec2 scale = drawData->FramebufferScale;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList& list = *drawData->CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            // Where a callback draws cannot be known, so the whole picture is reported now, and
            // tilesKnown is cleared so the next call reports it too.
            if (command.UserCallback != nullptr) {
                everywhere = true;
                continue;
            }
            // The clip rectangle as the rasteriser cuts it.
            const int clipX0 = std::max(0, wholePixel((command.ClipRect.x - origin.x) * scale.x));
            const int clipY0 = std::max(0, wholePixel((command.ClipRect.y - origin.y) * scale.y));
            const int clipX1 = std::min(width, wholePixel((command.ClipRect.z - origin.x) * scale.x));
            const int clipY1 = std::min(height, wholePixel((command.ClipRect.w - origin.y) * scale.y));
            // A command clipped to nothing touches no tile.
            if (clipX0 >= clipX1 || clipY0 >= clipY1) continue;
            Digest commandDigest;
            commandDigest.addValue(command.ClipRect);
            commandDigest.addValue(command.TextureId);
            // The clip rectangle and texture are bound into every triangle's digest, so moving a
            // clip or switching a texture changes the tiles even when the vertices stay the same.
            const std::uint64_t commandWord = commandDigest.value();
            const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
            const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
            // Any index left over past a multiple of three is ignored.
            for (unsigned i = 0; i + 3 <= command.ElemCount; i += 3) {
                const ImDrawVert* corner[3] = {&vertices[indices[i]], &vertices[indices[i + 1]], &vertices[indices[i + 2]]};
                // The pixels whose centres the triangle may cover, widened by one: never too few.
                float minX = corner[0]->pos.x, maxX = minX, minY = corner[0]->pos.y, maxY = minY;
                for (const ImDrawVert* v : corner) {
                    minX = std::min(minX, v->pos.x);
                    maxX = std::max(maxX, v->pos.x);
                    minY = std::min(minY, v->pos.y);
                    maxY = std::max(maxY, v->pos.y);
                }
                int x0 = clipX0, y0 = clipY0, x1 = clipX1, y1 = clipY1;
                // A box with infinite or NaN corners is not narrowed and stays the whole clip
                // rectangle.
                if (std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)) {
                    // With origin 0 and scale 1, minX 10.4 gives floor 10, minus 1, so 9, and maxX
                    // 20.2 gives ceil 21, plus 1, so 22: columns 9 to 21.
                    x0 = std::max(x0, wholePixel(std::floor((minX - origin.x) * scale.x)) - 1);
                    y0 = std::max(y0, wholePixel(std::floor((minY - origin.y) * scale.y)) - 1);
                    x1 = std::min(x1, wholePixel(std::ceil((maxX - origin.x) * scale.x)) + 1);
                    y1 = std::min(y1, wholePixel(std::ceil((maxY - origin.y) * scale.y)) + 1);
                }
                if (x0 >= x1 || y0 >= y1) continue;
                Digest triangle;
                for (const ImDrawVert* v : corner) triangle.addValue(*v);
                triangle.addValue(commandWord);
                const std::uint64_t word = triangle.value();
                // The tile range is inclusive: y0 30 and y1 70 cover rows 30 / 32 = 0 through 69 /
                // 32 = 2.
                for (int ty = y0 / kTileHeight; ty <= (y1 - 1) / kTileHeight; ++ty) {
                    std::uint64_t* row = &tiles[static_cast<std::size_t>(ty) * columns];
                    for (int tx = x0 / kTileWidth; tx <= (x1 - 1) / kTileWidth; ++tx) {
                        // The same mix as Digest's, applied in place to each tile's word.
                        row[tx] = (row[tx] ^ word) * 0x9E3779B97F4A7C15u;
                        row[tx] ^= row[tx] >> 29;
                    }
                }
            }
        }
    }
    const std::uint64_t pictureDigest = picture.value();
    const bool whole = !state->tilesKnown || everywhere || pictureDigest != state->pictureDigest ||
                       state->tileDigests.size() != tiles.size();
    std::vector<PictureRect> rects;
    for (int ty = 0; ty < rows; ++ty) {
        int first = columns;
        int last = -1;
        for (int tx = 0; tx < columns; ++tx) {
            const std::size_t at = static_cast<std::size_t>(ty) * columns + tx;
            // When whole is true the comparison is never evaluated, so tileDigests is only indexed
            // when its size matches.
            if (whole || tiles[at] != state->tileDigests[at]) {
                first = std::min(first, tx);
                last = tx;
            }
        }
        if (last < 0) continue;
        // A band runs from the first to the last changed tile of its row, including unchanged
        // tiles in between, clamped at the picture's right and bottom edges.
        const PictureRect band{first * kTileWidth, ty * kTileHeight, std::min(width, (last + 1) * kTileWidth),
                               std::min(height, (ty + 1) * kTileHeight)};
        // A band under one of the same width makes one rectangle with it.
        if (!rects.empty() && rects.back().y1 == band.y0 && rects.back().x0 == band.x0 && rects.back().x1 == band.x1) {
            rects.back().y1 = band.y1;
        } else {
            rects.push_back(band);
        }
    }
    state->tileDigests = std::move(tiles);
    state->pictureDigest = pictureDigest;
    // Digests are kept even after a callback, but tilesKnown stays false, so the next call reports
    // the whole picture as well.
    state->tilesKnown = !everywhere;
    return rects;
}

void SoftwareRenderer_RenderDrawDataIn(SoftwareRendererState* state, ImDrawData* drawData,
                                       const std::vector<PictureRect>& rects) {
    // Chosen once for all rectangles, with the same size test as RenderDrawData.
    const bool backdrop = state->backdrop.size() == state->pixels.size();
    for (const PictureRect& rect : rects) {
        for (int y = rect.y0; y < rect.y1; ++y) {
            // Rows are cleared one by one, since a rectangle is not contiguous in the picture; the
            // rectangles must lie inside it, as ChangedRects' do.
            const std::size_t at = static_cast<std::size_t>(y) * state->width + rect.x0;
            const auto count = static_cast<std::size_t>(rect.x1 - rect.x0);
            if (backdrop) {
                std::memcpy(&state->pixels[at], &state->backdrop[at], count * sizeof(std::uint32_t));
            } else {
                fillPixels(&state->pixels[at], count, state->clearColor);
            }
        }
        // Each rectangle is a separate pass over all the draw data, clipped to that rectangle.
        draw(state, *drawData, &rect);
    }
}

std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path) {
    if (state->pixels.empty()) {
        return "no picture has been made";
    }
    // The stride is four bytes per pixel with no padding, and the bytes are written in memory
    // order.
    return writePngFile(path, state->width, state->height, reinterpret_cast<const unsigned char*>(state->pixels.data()),
                        state->width * 4, PngAlpha::Opaque);
}

std::string SoftwareRenderer_WritePngWith(const SoftwareRendererState* state, const ImDrawData* over,
                                          const std::string& path) {
    if (state->pixels.empty()) {
        return "no picture has been made";
    }
    // A copy is drawn over, so the picture, its backdrop and the tile digests are left untouched.
    std::vector<std::uint32_t> pixels(state->pixels.begin(), state->pixels.end());
    drawInto(state, pixels.data(), *over);
    return writePngFile(path, state->width, state->height, reinterpret_cast<const unsigned char*>(pixels.data()),
                        state->width * 4, PngAlpha::Opaque);
}
